/*
 * Drives the backlog through the global message, choice and read-flag state it works from. The
 * tests fill g_messageState or g_choices, call RecordBacklogEntry and look at the ring in
 * g_backlog: a voice record waits in the slot at nextIndex until a commit completes that entry or
 * an append takes the voice into the previous message. Line counting, read flags and the skip test
 * run on the same globals, and the slot file format is checked by writing a backlog to bytes and
 * reading it back. In the message literals "\\n" is a backslash and an n, the text's own line
 * break code, not a newline character.
 */
#include "text/backlog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/transition.h"
#include "screens/input_commands.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/timers.h"
#include "text/choice_window.h"

namespace {

// The code under test keeps its state in globals that outlive a test, so each test starts from
// cleared ones.
class BacklogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearBacklog();
    std::memset(&g_messageState, 0, sizeof g_messageState);
    std::memset(&g_readFlags, 0, sizeof g_readFlags);
    std::memset(g_readMessageCounts, 0, sizeof g_readMessageCounts);
    std::memset(g_seenChoiceCounts, 0, sizeof g_seenChoiceCounts);
    std::memset(&g_choices, 0, sizeof g_choices);
    std::memset(&g_autoMode, 0, sizeof g_autoMode);
    // This and the links below must follow the memset of g_messageState, which would wipe them
    // again.
    g_messageState.fontPercent = 100;
    for (auto& l : g_messageState.byteLink) l = kNoLink;
    SystemVar(SystemVariable::ReplayMode) = 0;
    g_skipKeyHeld = 0;
  }
  // The zero fill and the limit of kMessageBytes - 1 keep the text terminated. Colours, links and
  // the speaker's name stay as the test set them.
  static void SetMessage(const std::string& text) {
    std::memset(g_messageState.text, 0, sizeof g_messageState.text);
    std::memcpy(g_messageState.text, text.data(), std::min(text.size(), size_t(kMessageBytes - 1)));
  }
};

TEST_F(BacklogTest, RingWrapsAndNewestIsPreviousIndex) {
  EXPECT_EQ(NewestBacklogEntry(), nullptr);
  // Record i goes to slot i % 256, so the 257th, m256, lands in slot 0 while count stays at 256.
  for (int i = 0; i < 257; ++i) {
    SetMessage("m" + std::to_string(i));
    RecordBacklogEntry(BacklogCommitMessage, nullptr, 0, 0, 0);
    if (i == 255) {
      // nextIndex is back at 0: the newest entry is 255, not index -1.
      EXPECT_EQ(g_backlog.nextIndex, 0u);
      ASSERT_NE(NewestBacklogEntry(), nullptr);
      EXPECT_STREQ(NewestBacklogEntry()->text, "m255");
    }
  }
  EXPECT_EQ(g_backlog.count, 256u);
  EXPECT_EQ(g_backlog.nextIndex, 1u);
  EXPECT_STREQ(g_backlog.entries[0].text, "m256");  // the oldest was overwritten
  EXPECT_STREQ(NewestBacklogEntry()->text, "m256");
}

TEST_F(BacklogTest, LongTextsAreCutAtTheirFields) {
  // A message far beyond 3 lines, ending in double-byte characters across the cut.
  std::string text(175, 'a');
  // That makes 175 + 3 * 2 = 181 bytes. The first pair takes bytes 175 and 176, so a plain cut
  // after 176 bytes would keep its lead byte alone.
  text += "\x82\xa0\x82\xa0\x82\xa0";
  SetMessage(text);
  for (int i = 0; i < kMessageBytes; ++i) g_messageState.byteColour[i] = 7;
  std::string name(100, 'n');
  std::memcpy(g_messageState.speakerName, name.c_str(), name.size() + 1);
  g_messageState.hasName = 1;
  // The voice goes into entry 0 before its message is committed, and the commit below fills the
  // same entry, so e stays valid for both. The name's 32 bytes are cut to 19.
  RecordBacklogEntry(BacklogPrimaryVoice, "a_very_long_voice_file_name_0001", 1, -300, 2);
  const BacklogEntry& e = g_backlog.entries[0];
  EXPECT_EQ(std::strlen(e.voiceName), 19u);
  EXPECT_EQ(e.voiceGroup, 1);
  EXPECT_EQ(e.voicePan, -300);
  RecordBacklogEntry(BacklogCommitMessage, nullptr, 0, 0, 0);
  // The text stops where the per-byte data ends (176 bytes), never inside a character.
  EXPECT_EQ(std::strlen(e.text), 175u);
  EXPECT_EQ(e.byteColour[174], 7);
  EXPECT_EQ(e.byteColour[175], 7);  // the terminator's slot too
  EXPECT_EQ(e.byteColour[176], 0);
  EXPECT_EQ(std::strlen(e.speakerName), 56u);
  // 175 bytes at up to 56 a line would need four lines; the count stops at 3.
  EXPECT_EQ(e.lineCount, 3);

  // Choice rows are cut to 58 bytes each, in their own 59-byte slot; more than five are not read.
  g_choices.count = 7;
  for (int i = 0; i < 5; ++i) {
    std::memset(g_choices.entries[i].text, 'a' + i, 200);
    // Row 2 is disabled: it keeps its place in the record with its flag at 0, and the rows after
    // it do not move up.
    g_choices.entries[i].enabled = i != 2;
  }
  // For a choice the third argument is the picked row; for the voice record above it was the voice
  // group.
  RecordBacklogEntry(BacklogCommitChoices, nullptr, 3, 0, 0);
  const BacklogEntry& c = g_backlog.entries[1];
  EXPECT_EQ(c.isChoice, 1);
  EXPECT_EQ(c.choiceCount, 5);
  EXPECT_EQ(c.chosenRow, 3);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(std::strlen(c.text + i * kBacklogChoiceTextBytes), 58u) << i;
    EXPECT_EQ(c.text[i * kBacklogChoiceTextBytes], 'a' + i);
    EXPECT_EQ(c.choiceEnabled[i], i != 2 ? 1 : 0);
  }
}

TEST_F(BacklogTest, AppendsGoToThePreviousMessageAtMostTwice) {
  SetMessage("first");
  g_messageState.fontPercent = 100;
  g_messageState.textColour = 3;
  RecordBacklogEntry(BacklogCommitMessage, nullptr, 0, 0, 0);
  g_messageState.fontPercent = 150;  // a size code in the appended text
  g_messageState.textColour = 5;
  g_choices.count = 1;
  std::strcpy(g_choices.entries[0].text, "row");
  RecordBacklogEntry(BacklogCommitChoices, nullptr, 0, 0, 0);  // a choice in between is passed over
  for (int i = 0; i < 3; ++i) {
    // The voice has to be recorded first: it waits in the next free slot, and the append after it
    // takes it from there.
    RecordBacklogEntry(BacklogPrimaryVoice, "v01", 0, 100, 0);
    // An append works from the whole text so far, not just the new part, and the entry's text is
    // replaced by it. The third round is refused, so "more1" remains and not "more2".
    SetMessage("first\\nmore" + std::to_string(i));
    g_messageState.drawnLine = 1 + i;
    RecordBacklogEntry(BacklogAppendText, nullptr, 1, 0, 0);
  }
  const BacklogEntry& p = g_backlog.entries[0];
  EXPECT_EQ(p.appendCount, 2);
  EXPECT_STREQ(p.text, "first\\nmore1");
  EXPECT_EQ(p.lineCount, 2);
  // The message's line lengths are the message state's too (a slot file stores them).
  EXPECT_EQ(std::vector<int32_t>(g_messageState.lineBytes, g_messageState.lineBytes + 3),
            (std::vector<int32_t>{5, 5, 0}));
  EXPECT_EQ(p.fontPercent, 100);  // as committed
  EXPECT_EQ(p.textColour, 3);
  EXPECT_EQ(p.parts[0].startLine, 1);
  EXPECT_EQ(p.parts[1].hasVoice, 1);
  EXPECT_STREQ(p.parts[1].voiceName, "v01");
  EXPECT_EQ(p.parts[1].voicePan, 100);
  EXPECT_EQ(g_backlog.entries[g_backlog.nextIndex].hasVoice, 1);  // the third append took no voice
  // The message and the choice: an append adds no entry of its own.
  EXPECT_EQ(g_backlog.count, 2u);
}

TEST_F(BacklogTest, CountMessageLines) {
  const struct {
    std::string text;
    int lines;
    int32_t bytes[3];
  } cases[] = {
      {"", 1, {0, 0, 0}},
      {"abc", 1, {3, 0, 0}},
      {"ab\\ncd\\ne", 3, {2, 2, 1}},
      {"a\\nb\\nc\\nd", 3, {1, 1, 1}},                           // capped at 3
      {std::string(60, 'x'), 2, {56, 4, 0}},                     // cut at 56
      {std::string(55, 'x') + "\x82\xa0" + "y", 2, {55, 3, 0}},  // the lead byte stays for the next line
  };
  for (const auto& c : cases) {
    // Starting from -1 shows that unused lines are written as 0 rather than left alone.
    int32_t bytes[3] = {-1, -1, -1};
    EXPECT_EQ(CountMessageLines(c.text.c_str(), bytes), c.lines) << c.text;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bytes[i], c.bytes[i]) << c.text << " line " << i;
  }
  // With codesOnly set the cap of 3 does not apply, so four breaks give 5 lines; null means that
  // no lengths are wanted.
  g_messageState.codesOnly = 1;
  EXPECT_EQ(CountMessageLines("a\\nb\\nc\\nd\\ne", nullptr), 5);
}

TEST_F(BacklogTest, ReadFlagsSetTestAndRange) {
  g_messageState.sceneNumber = 12;
  MarkMessageRead(9, 0);
  MarkMessageRead(9, 0);  // counted once
  MarkMessageRead(7999, 1);
  // A scene's page is 1000 bytes, one bit per id: id 9 is byte 9 / 8 = 1, bit 9 % 8 = 1, hence
  // 0x02. Id 7999 is the page's last bit, byte 999, bit 7.
  EXPECT_EQ(g_readFlags.bits[12 * 1000 + 1], 0x02);
  EXPECT_EQ(g_readFlags.bits[12 * 1000 + 999], 0x80);
  EXPECT_EQ(g_readMessageCounts[12], 1);
  EXPECT_EQ(g_seenChoiceCounts[12], 1);
  EXPECT_EQ(IsMessageRead(9, 0), 1);
  EXPECT_EQ(IsMessageRead(10, 0), 0);
  // In replay mode a read message counts as unread, unless the second argument is 1, which looks
  // past the mode.
  SystemVar(SystemVariable::ReplayMode) = 1;
  EXPECT_EQ(IsMessageRead(9, 0), 0);
  EXPECT_EQ(IsMessageRead(9, 1), 1);
  SystemVar(SystemVariable::ReplayMode) = 0;

  // Ids outside the scene's page and scenes beyond the table are ignored.
  const struct {
    uint32_t scene;
    int id;
  } outside[] = {{12, -1}, {12, 8000}, {12, 1 << 30}, {1000, 5}, {0xFFFFFFFFu, 5}};
  // The whole table is compared, since a stray mark would land in another page: id 8000 of scene
  // 12 would be byte 13000, the first of scene 13.
  std::vector<uint8_t> before(g_readFlags.bits, g_readFlags.bits + sizeof g_readFlags.bits);
  for (const auto& o : outside) {
    g_messageState.sceneNumber = o.scene;
    MarkMessageRead(o.id, 0);
    EXPECT_EQ(IsMessageRead(o.id, 1), 0);
  }
  EXPECT_EQ(std::memcmp(before.data(), g_readFlags.bits, before.size()), 0);
  EXPECT_EQ(g_readMessageCounts[12], 1);
}

TEST_F(BacklogTest, TestAndClearSkipMode) {
  g_messageState.skipMode = 1;
  EXPECT_EQ(TestAndClearSkipMode(), 1);
  g_skipKeyHeld = 1;  // a held skip key ends skip mode first
  EXPECT_EQ(TestAndClearSkipMode(), 0);
  EXPECT_EQ(g_skipKeyHeld, 0);
  // The call before returned 0, so the 1 below comes from auto mode being on.
  g_autoMode.on = 1;
  EXPECT_EQ(TestAndClearSkipMode(), 1);
}

TEST_F(BacklogTest, SlotFileRoundTripAndChecks) {
  SetMessage("hello\\nworld");
  g_messageState.ruby.count = 1;
  g_messageState.ruby.entries[0] = {0, 2, 4, "ruby"};
  g_messageState.byteLink[3] = 5;
  g_messageState.lineAlign[1] = 2;
  RecordBacklogEntry(BacklogPrimaryVoice, "v7", 1, 5, 6);
  RecordBacklogEntry(BacklogCommitMessage, nullptr, 0, 0, 0);
  std::vector<uint8_t> bytes(kBacklogFileSize);
  WriteBacklog(g_backlog, bytes.data());
  // Fixed offsets of the stored entry 0.
  const uint8_t* e0 = bytes.data() + 12;
  EXPECT_EQ(e0[0x000], 2);  // lineCount
  EXPECT_STREQ(reinterpret_cast<const char*>(e0 + 0x018), "v7");
  EXPECT_EQ(e0[0x030], 1);          // voiceGroup
  // Links take two bytes each, so link 3 is at 0x212 + 6 = 0x218; this is its low byte.
  EXPECT_EQ(e0[0x212 + 2 * 3], 5);  // byteLink[3]
  EXPECT_EQ(e0[0xcd8], 1);          // ruby count
  EXPECT_STREQ(reinterpret_cast<const char*>(e0 + 0x104c), "hello\\nworld");

  static Backlog copy;
  // The fill makes a stored field that ReadBacklog leaves unset show up as a difference when the
  // copy is written out again.
  std::memset(&copy, 0xAB, sizeof copy);
  ASSERT_EQ(ReadBacklog(bytes.data(), bytes.size(), &copy), 1);
  std::vector<uint8_t> again(kBacklogFileSize);
  WriteBacklog(copy, again.data());
  EXPECT_EQ(bytes, again);

  // Short files, bad counts and unterminated strings are refused and change nothing.
  Backlog* target = &copy;
  const uint32_t countBefore = copy.count;
  EXPECT_EQ(ReadBacklog(bytes.data(), bytes.size() - 1, target), 0);
  std::vector<uint8_t> bad = bytes;
  // The count is little-endian at offset 4, so these bytes give 0x0101 = 257, one more than the
  // ring holds.
  bad[4] = 0x01, bad[5] = 0x01;  // count 257
  EXPECT_EQ(ReadBacklog(bad.data(), bad.size(), target), 0);
  bad = bytes;
  // Fills entry 0's whole text field, leaving no terminator inside it.
  std::memset(bad.data() + 12 + 0x104c, 'x', kBacklogTextBytes);
  EXPECT_EQ(ReadBacklog(bad.data(), bad.size(), target), 0);
  bad = bytes;
  // One more than the two appends an entry can hold.
  bad[12 + 0x088] = 3;  // appendCount
  EXPECT_EQ(ReadBacklog(bad.data(), bad.size(), target), 0);
  for (const size_t at : {size_t(0x000), size_t(0x004)}) {  // lineCount, pageLinesBefore: INT32_MAX
    bad = bytes;
    // FF FF FF 7F in little-endian order is 0x7FFFFFFF, a count that must be refused before it is
    // used for any arithmetic or loop.
    bad[12 + at] = bad[12 + at + 1] = bad[12 + at + 2] = 0xFF, bad[12 + at + 3] = 0x7F;
    EXPECT_EQ(ReadBacklog(bad.data(), bad.size(), target), 0) << at;
  }
  EXPECT_EQ(copy.count, countBefore);
}

}  // namespace
