// Music with its ".sub" layer and cross-fades, the archive orders of voices and sound effects, the
// voice banks and the stop of a voice line, the script channels' waits, kinds and ducking.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_stream.h"
#include "devices/sound/sound_system.h"
#include "platform/files.h"
#include "resources/archive.h"
#include "shell/config.h"
#include "tests/sound/sound_fixture.h"

namespace {

class ChannelsTest : public SoundFixture {};

TEST_F(ChannelsTest, MusicLayersAndCrossFade) {
  Archive("bgm.arc", {{"a.ogg", Tone("--ms 3000 --freq 500")},
                      {"a.sub", Tone("--ms 3000 --freq 1500")},
                      {"b.ogg", Tone("--ms 3000 --freq 1000")}});
  // Channel 1 plays the name with its last four characters replaced by ".sub".
  ASSERT_EQ(PlayBgm("a.ogg", 0, 1000, 0, 0, -1, 0), 1);
  ASSERT_EQ(PlayBgm("a.ogg", 1, 500, 0, 0, -1, 0), 1);
  EXPECT_EQ(PlayBgm("ab", 1, 500, 0, 0, -1, 0), 0);
  EXPECT_EQ(PlayBgm("b.ogg", 2, 500, 0, 0, -1, 0), 0);
  EXPECT_EQ(PlayBgm("b.ogg", -1, 500, 0, 0, -1, 0), 0);
  EXPECT_EQ(PlayBgm("missing.ogg", 1, 500, 0, 0, -1, 0), 0);  // no layer: channel 1 is silent
  ASSERT_EQ(PlayBgm("a.ogg", 1, 500, 0, 0, -1, 0), 1);
  Run(200);
  EXPECT_NEAR(mix_.Tone(0, 500, 50, 200), kToneAmplitude, kToneAmplitude * 0.1);
  EXPECT_NEAR(mix_.Tone(0, 1500, 50, 200), kToneAmplitude * 0.5, kToneAmplitude * 0.1);
  EXPECT_EQ(IsBgmPlaying(), 1);
  EXPECT_GT(GetBgmPosition(), 0.15);

  // A cross-fade: the old piece fades out in its slot while the new one fades in in the other.
  int oldSlot = kBgmSlotBase + g_soundSystem->bgmToggle[0];
  StopBgm(1);
  mix_.samples.clear();
  ASSERT_EQ(PlayBgm("b.ogg", 0, 1000, 1, 400, -1, 5000), 1);
  EXPECT_NE(kBgmSlotBase + g_soundSystem->bgmToggle[0], oldSlot);
  Run(600);
  double a[3], b[3];
  for (int w = 0; w < 3; ++w) {
    a[w] = mix_.Tone(0, 500, 20 + 150 * w, 80 + 150 * w);
    b[w] = mix_.Tone(0, 1000, 20 + 150 * w, 80 + 150 * w);
  }
  EXPECT_GT(a[0], a[1]);
  EXPECT_GT(a[1], a[2]);
  EXPECT_LT(b[0], b[1]);
  EXPECT_LT(b[1], b[2]);
  EXPECT_LT(mix_.Tone(0, 500, 450, 600), kToneAmplitude * 0.02);
  EXPECT_NEAR(mix_.Tone(0, 1000, 450, 600), kToneAmplitude, kToneAmplitude * 0.1);
  EXPECT_EQ(IsSlotPlaying(oldSlot), 0);

  // A cross-fade of 0 ms cannot fade the old piece: it plays on in its slot.
  int current = kBgmSlotBase + g_soundSystem->bgmToggle[0];
  ASSERT_EQ(PlayBgm("a.ogg", 0, 1000, 1, 0, -1, 0), 1);
  Run(200);
  EXPECT_EQ(IsSlotPlaying(current), 1);
  // A third request takes that slot back and replaces the old piece.
  ASSERT_EQ(PlayBgm("b.ogg", 0, 1000, 0, 0, -1, 0), 1);
  EXPECT_EQ(kBgmSlotBase + g_soundSystem->bgmToggle[0], current);
  SetBgmVolume(0, 0, 0);
  Run(100);
  EXPECT_LT(mix_.Rms(0, mix_.Ms() - 50, mix_.Ms()), 50);
  StopBgm(0);
  EXPECT_EQ(IsBgmPlaying(), 0);
  EXPECT_EQ(GetBgmPosition(), 0);
  EXPECT_EQ(FadeOutBgm(0, 100), 0);
}

TEST_F(ChannelsTest, ArchiveOrders) {
  auto tone = [](int f) { return Tone("--ms 400 --freq " + std::to_string(f)); };
  Archive("voice+.arc", {{"v1.ogg", tone(500)}});
  Archive("PVOICE1.arc", {{"v1.ogg", tone(1000)}, {"v2.ogg", tone(1000)}});
  Archive("PVOICE2.arc", {{"v2.ogg", tone(1500)}, {"v3.ogg", tone(1500)}});
  Archive("voice.arc", {{"v2.ogg", tone(2000)}, {"v3.ogg", tone(2000)}, {"v4.ogg", tone(2000)}});
  Archive("se.arc", {{"s.ogg", tone(2500)}});
  struct Case {
    int isVoice, ambient, packsPresent, pack1, pack2;
    const char* name;
    int heard;  // 0: the request fails
  } cases[] = {
      {1, 0, 1, 1, 1, "v1.ogg", 500},   // the patch archive first
      {1, 0, 1, 1, 1, "v2.ogg", 1000},  // then the enabled packs
      {1, 0, 1, 0, 1, "v2.ogg", 1500},
      {1, 0, 0, 1, 1, "v2.ogg", 2000},  // packs count only when both are present
      {0, 1, 0, 1, 1, "v1.ogg", 0},     // ambient sounds never look in the patch archive
      {0, 1, 1, 0, 1, "v3.ogg", 1500},
      {0, 1, 1, 0, 0, "v3.ogg", 2000},
      {0, 0, 1, 1, 1, "v4.ogg", 0},  // other sound effects only in se.arc
      {0, 0, 1, 1, 1, "s.ogg", 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " voice " + std::to_string(c.isVoice) + " ambient " +
                 std::to_string(c.ambient) + " packs " + std::to_string(c.packsPresent) +
                 std::to_string(c.pack1) + std::to_string(c.pack2));
    g_voicePacksPresent = c.packsPresent;
    g_gameConfig[ConfigIndex::VoicePack1] = c.pack1;
    g_gameConfig[ConfigIndex::VoicePack2] = c.pack2;
    mix_.samples.clear();
    int result = PlaySeOrVoice(3, c.name, c.isVoice, 1000, 0, 0, 0, 0, 0, 0, c.ambient);
    EXPECT_EQ(result, c.heard ? 1 : 0);
    int slot = c.isVoice ? kVoiceSlotBase + 3 : 3;
    EXPECT_EQ(GetSlotStream(slot) != nullptr, c.heard != 0);
    Run(100);
    if (c.heard) {
      EXPECT_NEAR(mix_.Tone(0, c.heard, 20, 100), kToneAmplitude, kToneAmplitude * 0.15);
    }
    StopSlot(slot);
  }
  EXPECT_EQ(PlaySeOrVoice(10, "s.ogg", 0, 1000, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(PlaySeOrVoice(-1, "s.ogg", 0, 1000, 0, 0, 0, 0, 0, 0, 0), 0);
  StopSe(-1);
  StopSe(10);

  std::string here = platform::CurrentDirectory();
  ASSERT_TRUE(platform::ChangeDirectory(folder_));
  EXPECT_EQ(FindVoicePackArchive("v1.ogg"), 0);
  EXPECT_EQ(FindVoicePackArchive("v3.ogg"), 1);
  EXPECT_EQ(FindVoicePackArchive("v4.ogg"), -1);
  ASSERT_TRUE(platform::ChangeDirectory(here));
}

TEST_F(ChannelsTest, VoiceBanksAndTheStopOfALine) {
  for (int bank = 0; bank < 2; ++bank)
    for (int group = 0; group < 2; ++group)
      for (int line = 0; line < 2; ++line)
        EXPECT_EQ(VoiceChannel(bank, group, line), bank * 4 + group * 2 + line);
  EXPECT_EQ(VoiceChannel(2, 0, 0), -1);

  Archive("voice.arc", {{"l0.ogg", Tone("--ms 2000 --freq 1000")},
                        {"l1.ogg", Tone("--ms 2000 --freq 1500")},
                        {"n0.ogg", Tone("--ms 2000 --freq 500")}});
  auto playLine = [&](int line, int group, const char* name) {
    StopVoice(line);
    int channel = VoiceChannel(g_voiceBank, group, line);
    return PlaySeOrVoice(channel, name, 1, GetVoiceChannelVolume(channel), 0, 0, 0, 0, 0, 0, 0);
  };
  // A message with two lines: both play in the same bank, so one test and one stop reach both.
  ASSERT_EQ(playLine(0, 0, "l0.ogg"), 1);
  int bank = g_voiceBank;
  EXPECT_EQ(bank, 1);
  ASSERT_EQ(playLine(1, 1, "l1.ogg"), 1);
  EXPECT_EQ(g_voiceBank, bank);
  Run(100);
  EXPECT_EQ(IsVoicePlaying(), 1);
  EXPECT_NEAR(mix_.Tone(0, 1000, 30, 100), kToneAmplitude, kToneAmplitude * 0.15);
  EXPECT_NEAR(mix_.Tone(0, 1500, 30, 100), kToneAmplitude, kToneAmplitude * 0.15);

  // The next message's line: the old ones fade out over 75 ms in their bank, the new one plays in
  // the other, and IsVoicePlaying looks at the new bank only.
  ASSERT_EQ(playLine(0, 0, "n0.ogg"), 1);
  int newBank = g_voiceBank;
  EXPECT_NE(newBank, bank);
  EXPECT_EQ(IsSlotFading(kVoiceSlotBase + VoiceChannel(bank, 0, 0)), 1);
  Run(150);
  EXPECT_EQ(IsSlotPlaying(kVoiceSlotBase + VoiceChannel(bank, 0, 0)), 0);
  EXPECT_LT(mix_.Tone(0, 1000, 200, 250), kToneAmplitude * 0.02);
  EXPECT_NEAR(mix_.Tone(0, 1500, 200, 250), kToneAmplitude, kToneAmplitude * 0.15);  // line 1 plays on
  EXPECT_NEAR(mix_.Tone(0, 500, 200, 250), kToneAmplitude, kToneAmplitude * 0.15);
  EXPECT_EQ(IsVoicePlaying(), 1);

  // Stopping every voice of the current bank: within 75 ms the new line is silent too.
  StopVoice(-1);
  EXPECT_EQ(g_voiceBank, bank);
  Run(120);
  EXPECT_EQ(IsSlotPlaying(kVoiceSlotBase + VoiceChannel(newBank, 0, 0)), 0);
  EXPECT_LT(mix_.Tone(0, 500, mix_.Ms() - 30, mix_.Ms()), kToneAmplitude * 0.02);
  StopVoice(2);  // out of range: nothing, no flip
  EXPECT_EQ(g_voiceBank, bank);

  // Muting voices fades every voice channel of both banks.
  ASSERT_EQ(playLine(0, 0, "l0.ogg"), 1);
  ASSERT_EQ(playLine(1, 1, "l1.ogg"), 1);
  SetVoiceMute(1);
  EXPECT_EQ(IsVoiceGroupMuted(0), 1);
  EXPECT_EQ(IsVoiceGroupMuted(1), 1);
  EXPECT_EQ(IsVoiceGroupMuted(2), 0);
  Run(120);
  for (int c = 0; c < kVoiceChannelCount; ++c) EXPECT_EQ(IsSlotPlaying(kVoiceSlotBase + c), 0) << c;
}

TEST_F(ChannelsTest, VoiceVolumeSettings) {
  g_gameConfig[ConfigIndex::VoiceVolume] = 700;
  g_gameConfig[ConfigIndex::Voice2Volume] = 300;
  struct Case {
    int channel;
    int32_t volume;
  } cases[] = {{0, 700}, {1, 700}, {2, 300}, {3, 300}, {4, 700}, {5, 700},
               {6, 300}, {7, 300}, {8, 700}, {9, 0},   {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetVoiceChannelVolume(c.channel), c.volume) << c.channel;

  Archive("voice.arc", {{"v.ogg", Tone("--ms 2000 --freq 1000")}});
  ASSERT_EQ(PlaySeOrVoice(2, "v.ogg", 1, 1000, 0, 0, 0, 0, 0, 0, 0), 1);      // group 1
  ASSERT_EQ(PlaySeOrVoice(8, "v.ogg", 1, 1000, 0, 0, 0, 0, -1000, 0, 0), 1);  // group 0, left
  SetVoiceVolumeSetting(500);
  EXPECT_EQ(g_gameConfig[ConfigIndex::VoiceVolume], 500);
  Run(100);
  EXPECT_NEAR(mix_.Tone(0, 1000, 50, 100), kToneAmplitude * 1.5, kToneAmplitude * 0.1);  // 1 + 0.5
  EXPECT_NEAR(mix_.Tone(1, 1000, 50, 100), kToneAmplitude, kToneAmplitude * 0.1);
}

TEST_F(ChannelsTest, ScriptChannelWaitsKindsAndDucking) {
  Archive("se.arc", {{"s.ogg", Tone("--ms 100 --freq 1000")}, {"long.ogg", Tone("--ms 2000 --freq 1500")}});
  Archive("voice.arc", {{"amb.ogg", Tone("--ms 500 --freq 500")}});
  // Channel 0: a short sound waited on to its end.
  g_seChannels[0] = SeChannel{1, 0, 1, 1, 0, 0, 10, 0, 0, "s.ogg"};
  ASSERT_EQ(PlaySeOrVoice(0, "s.ogg", 0, 1000, 0, 0, 0, 0, 0, 0, 0), 1);
  // Channel 1: an endless ambient sound; channel 2: a long sound waited on through its fade.
  g_seChannels[1] = SeChannel{1, 0, 1, 0, 0, 1, 8, 0, 0, "amb.ogg"};
  ASSERT_EQ(PlaySeOrVoice(1, "amb.ogg", 0, 800, -1, 0, 0, 0, 0, 0, 1), 1);
  g_seChannels[2] = SeChannel{1, 0, 0, 0, 0, 0, 10, 0, 0, "long.ogg"};
  ASSERT_EQ(PlaySeOrVoice(2, "long.ogg", 0, 1000, 0, 0, 0, 0, 0, 0, 0), 1);
  ASSERT_EQ(FadeOutSlot(2, 300), 1);
  g_seChannels[2].waitForFade = 1;
  EXPECT_EQ(AreWaitedSoundsPlaying(), 1);
  ASSERT_TRUE(RunUntil([] { return !AreWaitedSoundsPlaying(); }, 1000));
  EXPECT_EQ(g_seChannels[0].waitForEnd, 0);
  EXPECT_EQ(g_seChannels[0].endless, 0);
  EXPECT_EQ(g_seChannels[2].waitForFade, 0);
  EXPECT_GE(mix_.Ms(), 250);  // held until the fade had ended

  // Ducking: a voice silences the ambient channels at once; they ramp back when voices end.
  g_gameConfig[ConfigIndex::DuckAmbientForVoice] = 1;
  mix_.samples.clear();
  DuckAmbientSounds();
  Run(100);
  EXPECT_LT(mix_.Tone(0, 500, 40, 100), kToneAmplitude * 0.01);
  RestoreDuckedAmbientSounds();
  Run(300);
  EXPECT_NEAR(mix_.Tone(0, 500, 330, 400), kToneAmplitude * 0.8, kToneAmplitude * 0.1);
  g_gameConfig[ConfigIndex::AmbientMute] = 1;
  DuckAmbientSounds();  // nothing while ambient sound is muted
  Run(50);
  EXPECT_NEAR(mix_.Tone(0, 500, 420, 450), kToneAmplitude * 0.8, kToneAmplitude * 0.1);

  // Stopping by kind: 1 stops the ambient channel only and leaves the records alone.
  ASSERT_EQ(PlaySeOrVoice(0, "long.ogg", 0, 1000, 0, 0, 0, 0, 0, 0, 0), 1);
  StopSeChannels(1);
  EXPECT_EQ(GetSlotStream(1), nullptr);
  EXPECT_NE(GetSlotStream(0), nullptr);
  EXPECT_EQ(g_seChannels[1].active, 1);
  StopScriptSoundEffects();
  EXPECT_EQ(GetSlotStream(0), nullptr);
}

TEST_F(ChannelsTest, PauseAndResumeAllSounds) {
  Archive("se.arc", {{"s.ogg", Tone("--ms 2000 --freq 1000")}});
  Archive("voice.arc", {{"v.ogg", Tone("--ms 2000 --freq 500")}});
  ASSERT_EQ(PlaySeOrVoice(5, "s.ogg", 0, 1000, 0, 0, 0, 0, 0, 0, 0), 1);
  ASSERT_EQ(PlaySeOrVoice(0, "v.ogg", 1, 1000, 0, 0, 0, 0, 0, 0, 0), 1);
  Run(50);
  PauseAllSounds();
  Run(500);
  EXPECT_LT(mix_.Rms(0, 60, 550), 1);
  ResumeAllSounds();
  Run(100);
  EXPECT_NEAR(mix_.Tone(0, 1000, 580, 650), kToneAmplitude, kToneAmplitude * 0.15);
  EXPECT_NEAR(mix_.Tone(0, 500, 580, 650), kToneAmplitude, kToneAmplitude * 0.15);
}

TEST_F(ChannelsTest, NothingWithoutTheSoundSystem) {
  DestroySoundSystem();
  EXPECT_EQ(PlayBgm("a.ogg", 0, 1000, 0, 0, 0, 0), 0);
  EXPECT_EQ(PlaySeOrVoice(0, "a.ogg", 1, 1000, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(IsBgmPlaying(), 0);
  EXPECT_EQ(IsVoicePlaying(), 0);
  EXPECT_EQ(AreWaitedSoundsPlaying(), 0);
  StopVoice(-1);
  StopBgm(0);
  StopSeChannels(2);
  PauseAllSounds();
  ResumeAllSounds();
  EXPECT_EQ(GetSoundSystemError(g_soundSystem), -1);
}

// A slot file's channel volume is any signed byte the instructions give, nothing larger: a damaged
// file's huge volume would overflow the products with the class volume when the load plays it.
TEST(SeChannelRecord, VolumeWithinASignedByte) {
  const struct {
    int32_t volume;
    int loads;
  } cases[] = {{10, 1}, {127, 1}, {-128, 1}, {128, 0}, {-129, 0}, {INT32_MAX, 0}};
  for (const auto& c : cases) {
    SeChannel channel{};
    channel.active = 1, channel.endless = 1, channel.volume = c.volume, channel.pan = -1280;
    std::snprintf(channel.name, sizeof channel.name, "rain");
    uint8_t bytes[kSeChannelFileSize];
    WriteSeChannel(channel, bytes);
    SeChannel read{};
    EXPECT_EQ(ReadSeChannel(bytes, sizeof bytes, &read), c.loads) << c.volume;
    if (c.loads) {
      EXPECT_EQ(read.volume, c.volume);
    }
  }
}

}  // namespace
