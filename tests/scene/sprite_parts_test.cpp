// Lip sync: a voice line's mouth track runs with the voice, closes at the end of its pass once
// the voices have stopped, stands still while a slot file is written; bad records touch nothing.
#include "scene/sprite_parts.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "platform/audio.h"
#include "scene/animation.h"
#include "scene/layer_motion.h"
#include "scene/scene.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "tests/script/script_fixture.h"
#include "tests/support/archive_builder.h"

namespace {

// The script text in the first test spells these as the literals 2 and 5, so the two places must
// change together.
constexpr int kSlot = 2, kTrack = 5;

void ClearSlots() {
  std::memset(g_animSlots, 0, sizeof g_animSlots);
  for (LayerRecord& l : g_layers) l.visible = 0;
}

// A looping mouth: frame 3 for 100 ms, frame 4 for 100 ms.
void MakeMouth(int slot, int track) {
  AnimationSlot& s = g_animSlots[slot];
  s.tracks[track].loop = 1;
  s.tracks[track].frame[0] = 3;
  s.tracks[track].stepMs[0] = 100;
  s.tracks[track].frame[1] = 4;
  s.tracks[track].stepMs[1] = 100;
  // The -1 closes the list after the two steps, and frameCount below has to agree with it.
  s.tracks[track].frame[2] = -1;
  s.trackStates[track].frameCount = 2;
}

// Plays real voice lines through the script engine into captured audio, so sound advances only
// when a test steps it. The game clock is moved separately, which lets a test age the mouth
// animation without ageing the voice.
class LipSyncTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    for (ConfigIndex i : {ConfigIndex::VoiceVolume, ConfigIndex::Voice2Volume}) g_gameConfig[i] = 1000;
    for (ConfigIndex i : {ConfigIndex::VoiceMute, ConfigIndex::Voice2Mute, ConfigIndex::DuckAmbientForVoice})
      g_gameConfig[i] = 0;
    ClearLipSync();
    ClearSlots();
    g_voiceBank = 0;
    g_voicePacksPresent = 0;
    // Capture is switched on before the sound system is created, and TearDown destroys the system
    // before switching capture off, so the system exists only while capture is active.
    platform::UseCapturedAudio(true);
    g_soundSystem = CreateSoundSystem(nullptr, 1);
    ASSERT_NE(g_soundSystem, nullptr);
  }

  void TearDown() override {
    DestroySoundSystem();
    platform::UseCapturedAudio(false);
    ClearLipSync();
    ClearSlots();
    ScriptTest::TearDown();
  }

  // Makes a tone of the given length with the external kit program and keeps its bytes per length,
  // so later tests asking for the same length start no new process. An empty entry means that the
  // last attempt failed, and the next call tries again.
  static std::vector<uint8_t> Tone(int ms) {
    static std::map<int, std::vector<uint8_t>> cache;
    auto& bytes = cache[ms];
    if (!bytes.empty()) return bytes;
    // The process id keeps test processes running side by side from overwriting each other's
    // temporary file.
    std::string path = ::testing::TempDir() + "morowa_liptone_" + std::to_string(getpid()) + ".ogg";
    std::string command = std::string(MOROWA_KIT) + " ogg tone " + path + " --ms " + std::to_string(ms);
    if (std::system(command.c_str()) != 0) {
      // ASSERT macros need a function returning void, so the failure is recorded by hand and the
      // empty bytes are returned.
      ADD_FAILURE() << command;
      return bytes;
    }
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      int c;
      while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
      std::fclose(f);
    }
    std::remove(path.c_str());
    return bytes;
  }

  // Mixes (and moves the game clock) in 16 ms steps until no voice of the bank sounds.
  void RunUntilVoicesEnd() {
    // At most 200 steps, 3.2 seconds of sound; a voice still playing after that fails the
    // assertion below instead of looping for ever.
    for (int i = 0; i < 200 && IsVoicePlaying(); ++i) {
      ASSERT_TRUE(platform::StepCapturedAudio(16));
      // The game clock has to follow the mixed sound by the same amount, or the two would drift
      // apart.
      platform::AdvanceTestClock(16);
    }
    ASSERT_EQ(IsVoicePlaying(), 0);
  }

  const AnimationTrackState& Mouth() const { return g_animSlots[kSlot].trackStates[kTrack]; }
};

TEST_F(LipSyncTest, VoiceStartsTheMouthAndItClosesAfterTheVoiceEnds) {
  ASSERT_TRUE(WriteArchive((dir_ / "voice.arc").string(), {{"v0001.ogg", Tone(150)}}));
  MakeMouth(kSlot, kTrack);
  g_layers[kSlot].visible = 1;
  // The arguments after the first name the slot and track of the mouth, and the final string finds
  // the archive member v0001.ogg.
  Start("voice 0, 2, 5, 0, 0, 0, \"v0001\"\npause\npause\npause\npause\npause\npause");
  ASSERT_EQ(Pass(), 1);
  ASSERT_EQ(IsVoicePlaying(), 1);
  EXPECT_EQ(g_lipSync[0].playing, 1);
  EXPECT_EQ(g_lipSync[0].armed, 1);
  EXPECT_EQ(GetLipSyncTrack(0), &g_animSlots[kSlot].trackStates[kTrack]);
  EXPECT_EQ(Mouth().running, 1);

  // While the voice sounds the mouth loops: its frames follow the game clock.
  ASSERT_EQ(Pass(), 1);
  EXPECT_EQ(Mouth().stopAtEnd, 0);
  struct Row {
    uint32_t ms;
    int frame;
  };
  // The times are increments: the track stands at 50, 110 and 210 ms, so the last row is 10 ms
  // into the second pass and proves the loop. The 150 ms voice cannot end meanwhile, because no
  // captured audio is stepped here.
  for (const Row& row : {Row{50, 3}, Row{60, 4}, Row{100, 3}}) {
    platform::AdvanceTestClock(row.ms);
    StepAnimations(0);
    EXPECT_EQ(TrackFrame(g_animSlots[kSlot], kTrack), row.frame) << row.ms;
  }

  RunUntilVoicesEnd();
  ASSERT_EQ(Pass(), 1);
  // The script pass notices the silent voices and only marks the track; the mouth closes later,
  // when StepAnimations reaches the end of the pass.
  EXPECT_EQ(Mouth().stopAtEnd, 1);
  EXPECT_EQ(g_lipSync[0].playing, 1);  // the flags stay until the next voice or a reset
  EXPECT_EQ(g_lipSync[0].armed, 1);
  // The pass ends instead of looping; the finished track still shows its last frame.
  for (int i = 0; i < 20 && Mouth().running; ++i) {
    // Up to 400 ms in all, two full passes of the 200 ms track, which is enough to reach an end
    // from any position.
    platform::AdvanceTestClock(20);
    StepAnimations(0);
  }
  EXPECT_EQ(Mouth().running, 0);
  EXPECT_EQ(Mouth().finished, 1);
  EXPECT_EQ(TrackFrame(g_animSlots[kSlot], kTrack), 4);
}

TEST_F(LipSyncTest, VoiceWithoutOrOutsideTheSlotsArmsNothing) {
  ASSERT_TRUE(WriteArchive((dir_ / "voice.arc").string(), {{"v0001.ogg", Tone(100)}}));
  struct Row {
    const char* slotAndTrack;
  };
  // Slots run from 0 to 6 and tracks from 0 to 99, so each row steps just outside one end of one
  // range. The voice itself must still play.
  for (const Row& row : {Row{"-1, 0"}, Row{"7, 0"}, Row{"0, 100"}, Row{"0, -1"}}) {
    ClearLipSync();
    ClearSlots();
    Start(std::string("voice 0, ") + row.slotAndTrack + ", 0, 0, 0, \"v0001\"\npause\npause");
    ASSERT_EQ(Pass(), 1) << row.slotAndTrack;
    EXPECT_EQ(g_lipSync[0].playing, 1) << row.slotAndTrack;
    EXPECT_EQ(g_lipSync[0].armed, 0) << row.slotAndTrack;
    EXPECT_EQ(GetLipSyncTrack(0), nullptr) << row.slotAndTrack;
    RunUntilVoicesEnd();
    // This pass comes after the voice has ended, the moment when an armed line would mark its
    // track; here no track may be touched.
    ASSERT_EQ(Pass(), 1);
    for (const AnimationSlot& s : g_animSlots)
      for (const AnimationTrackState& st : s.trackStates) {
        ASSERT_EQ(st.running, 0) << row.slotAndTrack;
        ASSERT_EQ(st.stopAtEnd, 0) << row.slotAndTrack;
      }
    StopVoice(-1);
  }
}

// Records set by hand, no sound system: no voice sounds.
class LipSyncRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearLipSync();
    ClearSlots();
  }
  void TearDown() override {
    ClearLipSync();
    ClearSlots();
  }
  // Sets the four fields that together decide whether a line drives a track; the defaults describe
  // a line that does, provided slot and track are in range.
  static void Drive(int line, int slot, int track, int playing = 1, int armed = 1) {
    g_lipSync[line].slot = slot;
    g_lipSync[line].track = track;
    g_lipSync[line].playing = playing;
    g_lipSync[line].armed = armed;
  }
};

TEST_F(LipSyncRecords, OnlyPlayingArmedRecordsInsideTheSlotsDriveATrack) {
  struct Row {
    int slot, track, playing, armed;
    bool drives;
  };
  // Both corners of the valid range, (0, 0) and (6, 99), drive a track. The other rows each break
  // a single condition: a cleared flag or an index one past an end.
  const Row rows[] = {
      {0, 0, 1, 1, true},  {6, 99, 1, 1, true},  {3, 4, 0, 1, false},   {3, 4, 1, 0, false},
      {7, 0, 1, 1, false}, {-1, 0, 1, 1, false}, {0, 100, 1, 1, false}, {0, -1, 1, 1, false},
  };
  for (const Row& r : rows) {
    ClearSlots();
    Drive(1, r.slot, r.track, r.playing, r.armed);
    AnimationTrackState* mouth = GetLipSyncTrack(1);
    EXPECT_EQ(mouth != nullptr, r.drives) << r.slot << "," << r.track;
    // With no sound system no voice counts as playing, so every driven track is marked at once.
    EndLipSyncOfStoppedVoices();
    if (r.drives) {
      EXPECT_EQ(mouth->stopAtEnd, 1) << r.slot << "," << r.track;
    }
    // Checks all the tracks except the driven one, so that a bad slot or track number cannot pass
    // by marking a neighbour. When nothing is driven, mouth is null and no track is skipped.
    for (const AnimationSlot& s : g_animSlots)
      for (const AnimationTrackState& st : s.trackStates)
        if (&st != mouth) {
          ASSERT_EQ(st.stopAtEnd, 0) << r.slot << "," << r.track;
        }
  }
  EXPECT_EQ(GetLipSyncTrack(-1), nullptr);
  // Valid lines run from 0 to kLipSyncLines - 1; the number itself is already outside.
  EXPECT_EQ(GetLipSyncTrack(kLipSyncLines), nullptr);
  ClearLipSync();
  EXPECT_EQ(GetLipSyncTrack(1), nullptr);
}

TEST_F(LipSyncRecords, SuspendStopsDrivenTracksAndResumeGivesBackTheirFlags) {
  AnimationTrackState& a = g_animSlots[1].trackStates[0];
  AnimationTrackState& b = g_animSlots[2].trackStates[1];
  AnimationTrackState& other = g_animSlots[3].trackStates[0];
  a.running = 1;
  b.running = 0;
  b.finished = 1;  // a mouth that had ended stays ended
  other.running = 1;
  Drive(0, 1, 0);
  Drive(1, 2, 1);
  LipSyncSuspension held{};
  // Suspending clears running on driven tracks and keeps the old values in held. Track b had 0 and
  // must get 0 back, since resuming restores a flag and does not start a track.
  SuspendLipSyncTracks(&held);
  EXPECT_EQ(a.running, 0);
  EXPECT_EQ(b.running, 0);
  EXPECT_EQ(other.running, 1);
  ResumeLipSyncTracks(&held);
  EXPECT_EQ(a.running, 1);
  EXPECT_EQ(b.running, 0);

  // Both lines on one track: it is running again afterwards.
  Drive(1, 1, 0);
  // Whichever line comes second may find running already cleared by the first. Resuming must not
  // let that saved 0 replace the 1, or the mouth would stay frozen.
  SuspendLipSyncTracks(&held);
  EXPECT_EQ(a.running, 0);
  ResumeLipSyncTracks(&held);
  EXPECT_EQ(a.running, 1);

  // No driven track (bad slot): nothing changes either way; null records are ignored.
  Drive(0, 9, 0);
  Drive(1, 1, 200);
  SuspendLipSyncTracks(&held);
  EXPECT_EQ(a.running, 1);
  ResumeLipSyncTracks(&held);
  SuspendLipSyncTracks(nullptr);
  ResumeLipSyncTracks(nullptr);
  EXPECT_EQ(a.running, 1);
}

}  // namespace
