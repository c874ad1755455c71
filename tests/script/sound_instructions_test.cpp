// The sound instructions run from assembled scripts against kit-made tones on the capture
// backend: what the mix holds, what the script's sound records keep, which channel a voice line
// lands in, when the script is held, and the box a missing sound shows.
#include "script/sound_instructions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_stream.h"
#include "devices/sound/sound_system.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition.h"
#include "platform/audio.h"
#include "scene/layer_motion.h"
#include "scene/sprite_parts.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "tests/script/script_fixture.h"
#include "tests/support/archive_builder.h"
#include "text/backlog.h"
#include "text/choice_window.h"

namespace {

// Runs sound instructions through the script machine and checks them in three places: the script's
// own records, the slots of the sound system, and the captured mix. A test typically writes
// archives of generated tones, loads a script with Start, lets Pass run it up to a pause or wait,
// and moves the audio on with Run. ToneIn then measures how loud one frequency is in mix_. Because
// mix_ keeps growing from one Run to the next, tests clear it before measuring a new passage from
// time zero.
constexpr double kPi = 3.14159265358979323846;
constexpr double kAmplitude = 16384;  // the kit's default tone amplitude

class SoundInstructions : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // At volume 1000 with no mutes a tone is expected at its own amplitude, so a changed level in
    // a test comes from what that test sets.
    for (ConfigIndex i : {ConfigIndex::BgmVolume, ConfigIndex::SeVolume, ConfigIndex::VoiceVolume,
                          ConfigIndex::Voice2Volume, ConfigIndex::AmbientVolume})
      g_gameConfig[i] = 1000;
    for (ConfigIndex i :
         {ConfigIndex::BgmMute, ConfigIndex::SeMute, ConfigIndex::VoiceMute, ConfigIndex::Voice2Mute,
          ConfigIndex::AmbientMute, ConfigIndex::VoicePanOff, ConfigIndex::DuckAmbientForVoice})
      g_gameConfig[i] = 0;
    // These records are globals that outlive a test; clearing them keeps an earlier test's names
    // and flags from satisfying a check.
    std::memset(&g_bgmState, 0, sizeof g_bgmState);
    std::memset(g_seChannels, 0, sizeof g_seChannels);
    std::memset(g_lipSync, 0, sizeof g_lipSync);
    std::memset(g_lastVoiceName, 0, sizeof g_lastVoiceName);
    g_voiceBank = 0;
    g_voicePacksPresent = 0;
    // Capture is switched on before the sound system is created, and TearDown destroys the system
    // before switching it off.
    platform::UseCapturedAudio(true);
    g_soundSystem = CreateSoundSystem(nullptr, 1);
    ASSERT_NE(g_soundSystem, nullptr);
    ASSERT_EQ(GetSoundSystemError(g_soundSystem), 0);
  }

  void TearDown() override {
    DestroySoundSystem();
    platform::UseCapturedAudio(false);
    ScriptTest::TearDown();
  }

  // Has the kit's command line write an Ogg tone to a temporary file and reads it back. Results
  // are cached by length and frequency for the life of the process. If the command fails the cache
  // entry stays empty, so the next request tries again.
  static std::vector<uint8_t> Tone(int ms, int freq) {
    static std::map<std::pair<int, int>, std::vector<uint8_t>> cache;
    auto& bytes = cache[{ms, freq}];
    if (!bytes.empty()) return bytes;
    std::string path = ::testing::TempDir() + "morowa_sitone_" + std::to_string(getpid()) + ".ogg";
    std::string command = std::string(MOROWA_KIT) + " ogg tone " + path + " --ms " + std::to_string(ms) +
                          " --freq " + std::to_string(freq);
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << command;
      return bytes;
    }
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      // An int, so that the byte 0xFF stays distinct from EOF.
      int c;
      while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
      std::fclose(f);
    }
    std::remove(path.c_str());
    return bytes;
  }

  void Archive(const std::string& name, const ArchiveMembers& members) {
    ASSERT_TRUE(WriteArchive((dir_ / name).string(), members));
  }

  // Steps the mix by ms, appending to mix_ (left channel).
  void Run(uint32_t ms) {
    while (ms > 0) {
      // Steps are at most 16 ms: Run(300) makes 18 steps of 16 and a last one of 12.
      uint32_t step = std::min<uint32_t>(ms, 16);
      ASSERT_TRUE(platform::StepCapturedAudio(step, &mix_));
      ms -= step;
    }
  }

  // Amplitude of a sine of this frequency in the left channel over [fromMs, toMs) of mix_.
  double ToneIn(double frequency, double fromMs, double toMs) const {
    // The mix interleaves left and right samples, so it holds size / 2 frames. The window 100 to
    // 300 ms covers about frames 4410 to 13230; an end past the recording is cut back, and an
    // empty window gives 0.
    size_t from = size_t(fromMs * 44.1), to = std::min(size_t(toMs * 44.1), mix_.size() / 2);
    if (to <= from) return 0;
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
      // Summing against both cosine and sine makes the result independent of the tone's phase.
      // Other tones cancel when they also fit whole cycles in the window: in 200 ms, 500 Hz makes
      // 100 and 1500 Hz makes 300.
      double phase = 2 * kPi * frequency * double(i) / 44100;
      re += mix_[2 * i] * std::cos(phase);
      im += mix_[2 * i] * std::sin(phase);
    }
    // A sine of amplitude A over n frames sums to about A * n / 2, so 2 / n brings it back to A.
    return 2 * std::sqrt(re * re + im * im) / double(to - from);
  }

  std::vector<int16_t> mix_;
};

// The balance counts tenths for the main piece and leaves the rest to the layer: 7 gives 0.7 and
// 0.3, 2 gives 0.2 and 0.8. The two files use different frequencies so that each level can be
// measured on its own.
TEST_F(SoundInstructions, MusicPlaysWithItsLayerAtTheBalanceAndTheSamePieceOnlyRelevels) {
  Archive("bgm.arc", {{"m01.ogg", Tone(3000, 500)}, {"m01.sub", Tone(3000, 1500)}});
  Start(
      "bgm 0, 0, 7, -1, 0, \"m01\"\npause\nbgm 0, 0, 2, 3, 0, \"M01.OGG\"\npause\nbgmpos 10, 11, 12\n"
      "bgmstop 1, 0\nbgmpos 10, 11, 12\npause");
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(g_bgmState.playing, 1);
  // The script wrote "m01"; the record holds the name with its extension added.
  EXPECT_STREQ(g_bgmState.name, "m01.ogg");
  EXPECT_EQ(g_bgmState.balance, 7);
  EXPECT_EQ(g_bgmState.loops, -1);
  Run(300);
  EXPECT_NEAR(ToneIn(500, 100, 300), 0.7 * kAmplitude, 0.1 * kAmplitude);
  EXPECT_NEAR(ToneIn(1500, 100, 300), 0.3 * kAmplitude, 0.1 * kAmplitude);

  // The same piece in other letters: re-levelled at once, not restarted.
  int slot = kBgmSlotBase + g_soundSystem->bgmToggle[0];
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(kBgmSlotBase + g_soundSystem->bgmToggle[0], slot);
  EXPECT_EQ(g_bgmState.loops, 3);
  mix_.clear();
  Run(300);
  EXPECT_NEAR(ToneIn(500, 100, 300), 0.2 * kAmplitude, 0.1 * kAmplitude);
  EXPECT_NEAR(ToneIn(1500, 100, 300), 0.8 * kAmplitude, 0.1 * kAmplitude);
  // After two runs of 300 ms an uninterrupted piece stands near 0.6, while one restarted by the
  // second bgm would stand near 0.3.
  EXPECT_GT(GetBgmPosition(), 0.5);

  // Position while playing, then -1 once fade 1 with 0 ms has stopped both channels at once.
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(g_bgmState.playing, 0);
  EXPECT_EQ(IsBgmPlaying(), 0);
  // Both bgmpos instructions run in this pass and write the same variables, so what is seen here
  // is the result of the second, after bgmstop.
  EXPECT_EQ(Var(10), -1);
  EXPECT_EQ(Var(11), -1);
  EXPECT_EQ(Var(12), -1);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SoundInstructions, MissingSoundsShowTheirNameAndTheScriptGoesOn) {
  const std::string openFailure =
      "\u30d5\u30a1\u30a4\u30eb[%s]\u304c\u30aa\u30fc\u30d7\u30f3\u3067\u304d\u307e\u305b\u3093";
  auto expected = [&](const char* name) {
    std::string s = openFailure;
    s.replace(s.find("%s"), 2, name);
    return s;
  };
  // The archives exist but lack the requested members, so it is the lookup of the name that fails.
  Archive("bgm.arc", {{"other.ogg", Tone(200, 500)}});
  Archive("se.arc", {{"other.ogg", Tone(200, 500)}});
  Archive("voice.arc", {{"other.ogg", Tone(200, 500)}});
  Start(
      "bgm 0, 0, 10, -1, 0, \"nomusic\"\nse 1, 1, 0, 0, 0, 10, 0, 0, 0, \"nose.wav\"\n"
      "voice 0, -1, 0, 0, 0, 0, \"novoice\"\nvar 1, 7, 0, 1\npause");
  ASSERT_EQ(Pass(), 1);
  // The var instruction after the three sounds sets this marker, so a 1 after a single pass shows
  // that none of them held the script.
  EXPECT_EQ(Var(7), 1);
  EXPECT_EQ(g_bgmState.playing, 0);
  EXPECT_STREQ(g_bgmState.name, "nomusic.ogg");
  // Unlike the music's playing flag, the effect's record stays active although its file was not
  // found.
  EXPECT_EQ(g_seChannels[1].active, 1);
  EXPECT_STREQ(g_seChannels[1].name, "nose.wav");
  EXPECT_EQ(g_lipSync[0].playing, 0);
  EXPECT_STREQ(g_lastVoiceName, "novoice.ogg");
  // Boxes come in script order and show the completed names: .ogg is added where no extension was
  // given, and .wav is kept.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{expected("nomusic.ogg"), expected("nose.wav"),
                                                  expected("novoice.ogg")}));
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(boxes_[0].type, unsigned(platform::kMessageBoxIconError));

  // Muted music is only remembered: no box, playing set.
  boxes_.clear();
  g_gameConfig[ConfigIndex::BgmMute] = 1;
  Start("bgm 0, 0, 10, -1, 0, \"nomusic2\"\npause");
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(g_bgmState.playing, 1);
  EXPECT_STREQ(g_bgmState.name, "nomusic2.ogg");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(SoundInstructions, ASoundEffectWithWaitHoldsTheScriptUntilItEnds) {
  Archive("se.arc", {{"se01.ogg", Tone(400, 1000)}});
  Archive("voice.arc", {{"amb.ogg", Tone(400, 700)}});
  Start("se 2, 1, 1, 0, 0, 10, 0, 3, 0, \"se01\"\nvar 1, 7, 0, 1\npause");
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(Var(7), 0);
  EXPECT_EQ(g_seChannels[2].waitForEnd, 1);
  // The eighth operand, 3, is kept as a pan of 30.
  EXPECT_EQ(g_seChannels[2].pan, 30);
  EXPECT_STREQ(g_seChannels[2].name, "se01.ogg");
  int held = 0;
  // The limit of 100 frames, 1600 ms of audio, turns a wait that never ends into a failed check
  // instead of a hang.
  for (int frame = 0; frame < 100 && Var(7) == 0; ++frame) {
    Run(16);
    Pass();
    if (Var(7) == 0) ++held;
  }
  EXPECT_EQ(Var(7), 1);
  // At least 19 held frames are needed, since 19 * 16 is 304 and 18 * 16 only 288. The tone lasts
  // 400 ms, which leaves room for an end noticed somewhat early.
  EXPECT_GE(held * 16, 300) << "the script went on before the sound ended";
  EXPECT_EQ(g_seChannels[2].waitForEnd, 0);
  EXPECT_NEAR(ToneIn(1000, 50, 300), kAmplitude, 0.15 * kAmplitude);

  // Channel 102: channel 2 from the voice archives under the ambient volume.
  mix_.clear();
  g_gameConfig[ConfigIndex::AmbientVolume] = 500;
  Start("se 102, 1, 0, 0, 0, 10, 0, 0, 0, \"amb\"\nvar 1, 8, 0, 1\npause");
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(Var(8), 1);
  EXPECT_EQ(g_seChannels[2].fromVoiceArchives, 1);
  Run(300);
  // An ambient volume of 500 out of 1000 halves the amplitude.
  EXPECT_NEAR(ToneIn(700, 50, 300), 0.5 * kAmplitude, 0.1 * kAmplitude);

  // Skipping plays nothing that ends, but the wait still ends the pass once.
  g_messageState.skipMode = 1;
  Start("se 0, 1, 1, 0, 0, 10, 0, 0, 0, \"se01\"\nvar 1, 9, 0, 1\npause");
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(Var(9), 0);
  EXPECT_EQ(IsSlotPlaying(0), 0);
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(Var(9), 1);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SoundInstructions, VoiceLinesShareABankAndNameTheClipboardVoice) {
  // The tones last 2000 ms, far longer than the 200 ms runs below, so a silent slot means a line
  // was stopped and not that it played out.
  Archive("voice.arc",
          {{"v0001.ogg", Tone(2000, 1000)}, {"v0002.ogg", Tone(2000, 1500)}, {"amb01.ogg", Tone(2000, 700)}});
  g_gameConfig[ConfigIndex::DuckAmbientForVoice] = 1;
  Start(
      "se 103, -1, 0, 0, 0, 10, 0, 0, 0, \"amb01\"\n"
      "voice 0, -1, 0, 0, 0, 0, \"v0001\"\nvoice2 0, -1, 0, 1, 0, 0, \"v0002\"\npause\n"
      "voicestop\nvoice 0, -1, 0, 0, 0, 0, \"v0001\"\npause\nvoicestop\nvoice 0, -1, 0, 0, 0, 0, "
      "\"a_very_long_voice_name\"\npause");
  ASSERT_EQ(Pass(), 1);
  // The primary line flipped the bank to 1; the second line's stop kept it, so both lines (group 0
  // line 0 and group 1 line 1) sound in bank 1.
  EXPECT_EQ(g_voiceBank, 1);
  EXPECT_EQ(IsSlotPlaying(kVoiceSlotBase + VoiceChannel(1, 0, 0)), 1);
  EXPECT_EQ(IsSlotPlaying(kVoiceSlotBase + VoiceChannel(1, 1, 1)), 1);
  EXPECT_STREQ(g_lastVoiceName, "v0002.ogg");
  EXPECT_EQ(g_lipSync[0].playing, 1);
  EXPECT_EQ(g_lipSync[1].playing, 1);
  // The ambient channel was ducked to silence by the voice.
  EXPECT_EQ(GetSlotStream(3)->targetVolume.load(), 0);
  // Both lines are recorded in the one entry at nextIndex, the second with its group.
  const BacklogEntry& entry = g_backlog.entries[g_backlog.nextIndex];
  EXPECT_STREQ(entry.voiceName, "v0001.ogg");
  EXPECT_STREQ(entry.voiceName2, "v0002.ogg");
  EXPECT_EQ(entry.voiceGroup2, 1);

  // The stop on advance reaches both lines; the next message's voice plays alone.
  ASSERT_EQ(Pass(), 1);
  Run(200);
  // The bank is read from g_voiceBank because a new primary line may have flipped it, while the
  // old second line is looked up in bank 1, where it started.
  EXPECT_EQ(IsSlotPlaying(kVoiceSlotBase + VoiceChannel(g_voiceBank, 0, 0)), 1);
  EXPECT_EQ(IsSlotPlaying(kVoiceSlotBase + VoiceChannel(1, 1, 1)), 0);
  EXPECT_STREQ(g_lastVoiceName, "v0001.ogg");

  // The stop fades the current bank; a muted voice plays nothing but is still the last voice, a
  // name longer than the record keeping its first 19 characters.
  g_gameConfig[ConfigIndex::VoiceMute] = 1;
  // No archive has this long name, yet no box appears, because the muted voice is not played.
  ASSERT_EQ(Pass(), 1);
  Run(200);
  for (int c = 0; c < kVoiceChannelCount; ++c) EXPECT_EQ(IsSlotPlaying(kVoiceSlotBase + c), 0) << c;
  EXPECT_STREQ(g_lastVoiceName, "a_very_long_voice_n");
  EXPECT_TRUE(BoxTexts().empty());
}

// Each row runs one instruction followed by a marker that sets variable 7. Misread operands would
// leave the machine at the wrong place, and the marker would not run as written. No archives are
// written and boxes are not checked, since only the flow of the script matters here. The wait rows
// yield even though nothing is playing.
TEST_F(SoundInstructions, InstructionsConsumeTheirOperandsAndYieldAsLaidOut) {
  struct Case {
    const char* text;
    // True when the instruction ends the pass, so that the marker runs only in the next one.
    bool yields;
  };
  const Case cases[] = {
      {"bgm 1, 100, 5, -1, 0, \"x\"", false},
      {"bgmstop 1, 500", false},
      {"bgmbalance 3, 100", false},
      {"bgmpos 1, 2, 3", false},
      {"se 0, 1, 0, 0, 0, 10, 0, 0, 0, \"x\"", false},
      {"se 0, 1, 1, 0, 0, 10, 0, 0, 0, \"x\"", true},
      {"se 9, 1, 1, 0, 0, 10, 0, 0, 0, \"x\"", true},
      {"sestop -1", false},
      {"sevolume 1, 5, 100", false},
      {"sefade 1, 100", false},
      {"sewaitend 0", true},
      {"sewaitfade 0", true},
      {"voice 3, 5, 6, 0, 101, 0, \"x\"", false},
      {"voice2 0, 2, 1, 1, 0, 0, \"x\"", false},
      {"voicestop", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Start(std::string(c.text) + "\nvar 1, 7, 0, 1\npause");
    // Zeroed after loading, so that a 1 left by the previous row cannot pass for this row's
    // marker.
    Var(7) = 0;
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(Var(7) == 0, c.yields);
    // A yielding instruction gets exactly one more pass, so a wait that lasted longer would fail
    // the last check.
    if (Var(7) == 0) {
      EXPECT_EQ(Pass(), 1);
    }
    EXPECT_EQ(Var(7), 1) << "the instruction's operands were not consumed exactly";
  }
}

}  // namespace
