// Voice replay from the backlog: which record plays, in which channel of the new bank, and what the
// mute settings and the backlog screen refuse.
#include <cstring>

#include "devices/sound/sound_channels.h"
#include "devices/sound/sound_stream.h"
#include "devices/sound/sound_system.h"
#include "platform/audio.h"
#include "scene/face_portrait.h"
#include "tests/script/script_fixture.h"
#include "tests/support/archive_builder.h"
#include "tests/support/kit_tone.h"

namespace {

class VoiceReplay : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    for (ConfigIndex i : {ConfigIndex::VoiceMute, ConfigIndex::Voice2Mute, ConfigIndex::VoicePanOff})
      g_gameConfig[i] = 0;
    g_gameConfig[ConfigIndex::VoiceVolume] = g_gameConfig[ConfigIndex::Voice2Volume] = 1000;
    g_voiceBank = 0;
    // One tone under every voice name the cases use.
    const std::vector<uint8_t> tone = KitTone((dir_ / "tone.ogg").string(), 2000, 440);
    ArchiveMembers members;
    for (const char* name : {"a.ogg", "b.ogg", "p1.ogg", "p2.ogg"}) members.push_back({name, tone});
    ASSERT_TRUE(WriteArchive((dir_ / "voice.arc").string(), members));
    platform::UseCapturedAudio(true);
    g_soundSystem = CreateSoundSystem(nullptr, 1);
    ASSERT_NE(g_soundSystem, nullptr);
  }
  void TearDown() override {
    DestroySoundSystem();
    platform::UseCapturedAudio(false);
    ScriptTest::TearDown();
  }

  // A message entry with primary voice a.ogg in group g1 and secondary b.ogg in group g2, and an
  // appended part voiced p1.ogg from line 3.
  static BacklogEntry& Message(int g1, int g2, bool appended) {
    BacklogEntry& e = g_backlog.entries[g_backlog.nextIndex];
    std::memset(&e, 0, sizeof e);
    e.hasVoice = 1, e.voiceGroup = g1;
    std::strcpy(e.voiceName, "a.ogg");
    e.hasVoice2 = 1, e.voiceGroup2 = g2;
    std::strcpy(e.voiceName2, "b.ogg");
    if (appended) {
      e.appendCount = 1;
      e.parts[0].startLine = 3;
      e.parts[0].hasVoice = 1;
      std::strcpy(e.parts[0].voiceName, "p1.ogg");
    }
    g_backlog.nextIndex = (g_backlog.nextIndex + 1) % kBacklogEntries;
    g_backlog.count++;
    return e;
  }
  static bool Playing(int bank, int group, int line) {
    return IsSlotPlaying(kVoiceSlotBase + VoiceChannel(bank, group, line)) != 0;
  }
};

TEST_F(VoiceReplay, BothLinesPlayInTheNewBankInTheirGroupsChannels) {
  const struct { int g1, g2, bank; } cases[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 1}, {1, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.g1 << c.g2);
    Message(c.g1, c.g2, false);
    ASSERT_EQ(CanReplayVoice(), 1);
    EXPECT_EQ(ReplayVoice(0, 1), 1);
    EXPECT_EQ(g_voiceBank, c.bank);  // the stop flipped the bank
    EXPECT_TRUE(Playing(c.bank, c.g1, 0));
    EXPECT_TRUE(Playing(c.bank, c.g2, 1));
  }
}

// A replayed voice silences the ambient sounds as a voice the script starts does.
TEST_F(VoiceReplay, AReplayedVoiceDucksTheAmbientSounds) {
  g_gameConfig[ConfigIndex::DuckAmbientForVoice] = 1;
  g_gameConfig[ConfigIndex::AmbientMute] = 0;
  std::memset(g_seChannels, 0, sizeof g_seChannels);
  g_seChannels[3].fromVoiceArchives = 1;
  ASSERT_EQ(PlaySeOrVoice(3, "p2.ogg", 0, 1000, -1, 0, 0, 0, 0, 0, 1), 1);
  Message(0, 0, false);
  EXPECT_EQ(ReplayVoice(0, 1), 1);
  ASSERT_NE(GetSlotStream(3), nullptr);
  EXPECT_EQ(GetSlotStream(3)->targetVolume.load(), 0);
  std::memset(g_seChannels, 0, sizeof g_seChannels);
}

TEST_F(VoiceReplay, TheButtonAndTheAppendReplayTheLastPartTheSkipTheMessage) {
  Message(0, 0, true);
  ASSERT_EQ(ReplayVoice(0, 1), 1);  // the button: the appended part (its secondary is empty)
  EXPECT_TRUE(Playing(g_voiceBank, 0, 0));
  EXPECT_FALSE(Playing(g_voiceBank, 0, 1));
  ASSERT_EQ(ReplayVoice(0, 0), 1);  // the skip's replay of the message itself: both lines
  EXPECT_TRUE(Playing(g_voiceBank, 0, 1));
  ASSERT_EQ(ReplayVoice(1, 0), 1);  // the append's
  EXPECT_FALSE(Playing(g_voiceBank, 0, 1));
}

TEST_F(VoiceReplay, MutedGroupsAndChoicesDisableTheButton) {
  Message(1, 0, false);
  g_gameConfig[ConfigIndex::Voice2Mute] = 1;
  EXPECT_EQ(CanReplayVoice(), 0);
  EXPECT_EQ(ReplayVoice(0, 1), 1);  // a muted line is skipped, not a failure
  EXPECT_FALSE(Playing(g_voiceBank, 1, 0));
  EXPECT_TRUE(Playing(g_voiceBank, 0, 1));
  g_gameConfig[ConfigIndex::Voice2Mute] = 0;
  EXPECT_EQ(CanReplayVoice(), 1);
  g_messageState.timedReveal = 1;
  EXPECT_EQ(CanReplayVoice(), 0);
  g_messageState.timedReveal = 0;
  g_choices.active = 1;
  EXPECT_EQ(CanReplayVoice(), 0);
  g_choices.active = 0;
  ClearBacklog();
  EXPECT_EQ(CanReplayVoice(), 0);
  EXPECT_EQ(ReplayVoice(0, 1), 1);  // nothing to play
}

TEST_F(VoiceReplay, TheBacklogScreenPlaysTheLineUnderTheCursor) {
  Message(0, 0, false);
  Message(1, 1, true);
  const int entry = (g_backlog.nextIndex + kBacklogEntries - 1) % kBacklogEntries;
  g_backlog.screenOpen = 1;
  g_backlogVoiceLine = {entry, 2};  // before the appended part: the entry's own voices
  ASSERT_EQ(ReplayVoice(0, 0), 1);
  EXPECT_TRUE(Playing(g_voiceBank, 1, 0) && Playing(g_voiceBank, 1, 1));
  g_backlogVoiceLine = {entry, 3};  // the appended part
  ASSERT_EQ(ReplayVoice(0, 0), 1);
  EXPECT_FALSE(Playing(g_voiceBank, 1, 1));
  // The first voice setting refuses the replay here whatever the group; an index outside the ring
  // plays nothing.
  g_gameConfig[ConfigIndex::VoiceMute] = 1;
  EXPECT_EQ(ReplayVoice(0, 0), 0);
  g_backlogVoiceLine = {kBacklogEntries, 0};
  EXPECT_EQ(ReplayVoice(0, 0), 1);
  g_backlog.screenOpen = 0;
}

TEST_F(VoiceReplay, AVoiceThatFailsToStartEndsTheReplayWithZero) {
  BacklogEntry& e = Message(0, 0, false);
  std::strcpy(e.voiceName, "gone.ogg");
  EXPECT_EQ(ReplayVoice(0, 1), 0);
  EXPECT_FALSE(Playing(g_voiceBank, 0, 1));
}

}  // namespace
