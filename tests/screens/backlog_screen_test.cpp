// The backlog screen's line tables (one message, a full ring, choice lists of 2 and 5), the 56-byte
// wrap, the next-voice-row walk, a row's link click against a keyboard Decide, and the links the
// screen leaves behind when it closes.
#include "screens/backlog_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/transition.h"
#include "screens/glossary.h"
#include "shell/config.h"
#include "tests/display/display_fixture.h"
#include "tests/support/archive_builder.h"
#include "tests/support/picture_files.h"
#include "text/backlog.h"
#include "text/reveal.h"

namespace {

void Message(int index, const char* text, int lines, int voiced, const char* speaker = nullptr) {
  BacklogEntry& e = g_backlog.entries[index];
  std::memset(&e, 0, sizeof e);
  std::strncpy(e.text, text, sizeof e.text - 1);
  e.lineCount = lines;
  e.hasVoice = voiced;
  if (speaker) {
    e.hasName = 1;
    std::strncpy(e.speakerName, speaker, sizeof e.speakerName - 1);
  }
  for (uint16_t& l : e.byteLink) l = kNoLink;
}

void Choices(int index, int count, int chosen) {
  BacklogEntry& e = g_backlog.entries[index];
  std::memset(&e, 0, sizeof e);
  e.isChoice = 1;
  e.choiceCount = count;
  e.chosenRow = chosen;
  for (int j = 0; j < count; ++j) {
    e.choiceEnabled[j] = 1;
    std::snprintf(e.text + j * kBacklogChoiceTextBytes, kBacklogChoiceTextBytes, "c%d", j);
  }
}

void Ring(int count, int next) {
  g_backlog.count = uint32_t(count);
  g_backlog.nextIndex = uint32_t(next);
}

class BacklogLines : public testing::Test {
 protected:
  void TearDown() override {
    FreeBacklogScreen();
    std::memset(&g_backlog, 0, sizeof g_backlog);
    g_backlogScreen = BacklogScreen{};
  }
  const BacklogScreen& S() const { return g_backlogScreen; }
  std::string Text(int line) const { return S().lineText[line]; }
};

TEST_F(BacklogLines, OneMessageWithoutSpeaker) {
  Message(0, "first\\nsecond", 2, 0);
  Ring(1, 1);
  ASSERT_EQ(BuildBacklogLines(), 1);
  ASSERT_EQ(S().lineCount, 19);
  for (int L = 0; L < 15; ++L) EXPECT_EQ(Text(L), "") << L;
  EXPECT_EQ(Text(15), "\x81\x7a\x81\x79");
  EXPECT_EQ(Text(16), "first");
  EXPECT_EQ(Text(17), "second");
  EXPECT_EQ(Text(18), "");
  EXPECT_EQ(S().lineEntry[16], 0);
  EXPECT_EQ(S().lineNo[17], 1);
  EXPECT_EQ(S().lineEntry[15], -1);
  EXPECT_EQ(S().lineRange[17][0], 7);
  EXPECT_EQ(S().lineRange[17][1], 13);
  EXPECT_EQ(CanScrollBacklogDown(), 0);
}

TEST_F(BacklogLines, ChoiceListsAndVoices) {
  Message(0, "hello", 1, 1, "Ann");
  Choices(1, 2, 1);
  Choices(2, 5, 4);
  Ring(3, 3);
  ASSERT_EQ(BuildBacklogLines(), 1);
  // 5 + 5 + 7 lines, no separator before the first: 16 lines after 3 blank ones.
  ASSERT_EQ(S().lineCount, 19);
  EXPECT_EQ(Text(3),
            "\x81\x7a"
            "Ann\x81\x79");
  EXPECT_EQ(Text(4), "hello");
  EXPECT_EQ(S().lineColour[4], 13);  // voiced
  EXPECT_EQ(Text(8), "\x81\x7a\x91\x49\x91\xf0\x81\x79");
  EXPECT_EQ(Text(9), "1.c0");
  EXPECT_EQ(S().lineColour[9], 0);
  EXPECT_EQ(Text(10), "2.c1");
  EXPECT_EQ(S().lineColour[10], 13);  // the chosen row
  EXPECT_EQ(Text(11), "");            // two choices still take four lines
  EXPECT_EQ(Text(13), "\x81\x7a\x91\x49\x91\xf0\x81\x79");
  EXPECT_EQ(Text(18), "5.c4");
  EXPECT_EQ(S().lineColour[18], 13);
}

TEST_F(BacklogLines, FullRingShowsAllButTheOldest) {
  for (int i = 0; i < kBacklogEntries; ++i) Message(i, "x", 1, 0);
  Ring(256, 10);
  ASSERT_EQ(BuildBacklogLines(), 1);
  EXPECT_EQ(S().lineCount, 255 * 5 - 1);
  EXPECT_EQ(S().lineEntry[1], 11);  // the oldest shown follows the one overwritten next
  EXPECT_EQ(S().lineEntry[255 * 5 - 4], 9);
}

TEST_F(BacklogLines, EntriesFromASaveAreBounded) {
  Message(0, "a\\nb\\nc\\nd\\ne", 9, 0);  // more lines than a window holds
  Choices(1, 5, 0);
  g_backlog.entries[1].choiceCount = 40;
  Ring(2, 2);
  ASSERT_EQ(BuildBacklogLines(), 1);
  EXPECT_EQ(S().lineCount, 19);
  // 5 + 7 lines after 8 blank ones: three lines of the message, then the five choice rows.
  EXPECT_EQ(Text(11), "c");
  EXPECT_EQ(Text(12), "");
  EXPECT_EQ(Text(13), "\x81\x7a\x91\x49\x91\xf0\x81\x79");
  EXPECT_EQ(Text(18), "5.c4");
}

TEST(BacklogWrap, FiftySixBytesAndDoubleByteBoundaries) {
  char out[kBacklogLineTextBytes];
  int start = 0, end = 0;
  const std::string a57(57, 'a');
  ASSERT_EQ(WrapBacklogText(0, out, a57.c_str(), &start, &end), 1);
  EXPECT_EQ(std::strlen(out), 56u);
  ASSERT_EQ(WrapBacklogText(1, out, a57.c_str(), &start, &end), 1);
  EXPECT_EQ(std::string(out), "a");
  EXPECT_EQ(start, 56);
  // The 56th byte starts a double-byte character: a 55-byte line.
  const std::string dbcs = std::string(55, 'b') + "\x82\xa0" + "c";
  ASSERT_EQ(WrapBacklogText(0, out, dbcs.c_str(), &start, &end), 1);
  EXPECT_EQ(end, 55);
  ASSERT_EQ(WrapBacklogText(1, out, dbcs.c_str(), &start, &end), 1);
  EXPECT_EQ(std::string(out),
            "\x82\xa0"
            "c");
  // A pair ends a line and is consumed.
  ASSERT_EQ(WrapBacklogText(1, out, "ab\\ncd", &start, &end), 1);
  EXPECT_EQ(std::string(out), "cd");
  EXPECT_EQ(WrapBacklogText(2, out, "ab\\ncd", &start, &end), 0);
  // "ソ" ends in the byte of a backslash: with an "n" after it, it is no line break, as the message
  // window and the line count have it.
  const char* so = "\x83\x5cnabc";
  ASSERT_EQ(WrapBacklogText(0, out, so, &start, &end), 1);
  EXPECT_EQ(std::string(out), so);
  EXPECT_EQ(WrapBacklogText(1, out, so, &start, &end), 0);
  EXPECT_EQ(CountMessageLines(so, nullptr), 1);
}

TEST_F(BacklogLines, NextVoiceRowSkipsTheHoveredVoice) {
  Message(0, "a", 1, 1);
  Message(1, "b", 1, 0);
  Message(2, "c\\nd", 2, 1);
  Ring(3, 3);
  ASSERT_EQ(BuildBacklogLines(), 1);
  g_backlogScreen.topLine = 0;
  g_backlogScreen.hovered = 0;
  // Text rows 6 (entry 0), 11 (entry 1, no voice), 16 and 17 (entry 2).
  SelectNextBacklogVoiceRow();
  EXPECT_EQ(S().hovered, BacklogFirstRow + 6);
  SelectNextBacklogVoiceRow();
  EXPECT_EQ(S().hovered, BacklogFirstRow + 16);
  SelectNextBacklogVoiceRow();  // row 17 is the same voice: round to entry 0 again
  EXPECT_EQ(S().hovered, BacklogFirstRow + 6);
}

class BacklogClick : public DisplayDeviceTest {
 protected:
  void TearDown() override {
    FreeBacklogScreen();
    std::memset(&g_backlog, 0, sizeof g_backlog);
    g_backlogScreen = BacklogScreen{};
    g_linkRegions.clear();
    DestroyKeywordDictionary();
    std::memset(g_keywordStates, 0, sizeof g_keywordStates);
    DisplayDeviceTest::TearDown();
  }
};

// A keyword dictionary holding keyword 7 alone, one page.
void OneKeyword() {
  std::string text = std::string("T") + '\0' + "P" + '\0';
  std::vector<uint8_t> bytes(text.begin(), text.end());
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(uint32_t(v) >> (8 * k)));
  };
  i32(1), i32(7);
  for (int c = 1; c < 10; ++c) i32(0);
  for (int id = 0; id < 257; ++id) i32(0);
  for (int id = 0; id < 257; ++id) i32(id == 7 ? 1 : 0);
  i32(int32_t(text.size()));
  DestroyKeywordDictionary();
  g_keywordDictionary = new KeywordDictionary{};
  ASSERT_EQ(ReadKeywordDictionary(bytes.data(), bytes.size(), g_keywordDictionary), 1);
}

TEST_P(BacklogClick, LinkClickLeavesForTheGlossaryKeyboardDecideDoesNot) {
  OneKeyword();
  for (int kind : {0, 1}) {
    Message(0, "word", 1, 1);
    Ring(1, 1);
    ASSERT_EQ(BuildBacklogLines(), 1);
    g_backlog.screenOpen = 1;
    g_backlogScreen.topLine = 0;
    g_backlogScreen.hovered = BacklogFirstRow + 16;
    g_linkRegions = {LinkRegion{7, RECT{100, 100, 200, 124}}};
    HandleBacklogClick(110, kind == 0, kind, 150);
    if (kind == 1) {
      EXPECT_EQ(g_backlog.screenOpen, 0u);  // left for the glossary (whose pictures are missing here)
    } else {
      EXPECT_EQ(g_backlog.screenOpen, 1u);
      EXPECT_EQ(g_backlogScreen.voiceReplayed, 1);
    }
    FreeBacklogScreen();
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BacklogClick, testing::Values(kDisplayFormats[0]), FormatName);

// The screen over its pictures: a whole-screen background, nine small parts, the hit map and the
// voice icon.
ArchiveMembers BacklogPictures() {
  std::vector<ZokFrameImage> parts{SolidPicture(1024, 768, 0x203040)}, masks;
  for (int k = 1; k < 10; ++k) parts.push_back(SolidPicture(8, 8, 0xFFFFFF, 900, 40 * k));
  for (const ZokFrameImage& p : parts)
    masks.push_back(MaskPicture(p.width, p.height, [](int, int) { return 255; }));
  return {{"blog.zok", ZokBytes(24, parts)},
          {"blog.msk", ZokBytes(8, masks)},
          {"blogip.msk", ZokBytes(8, {MaskPicture(1024, 768, [](int, int) { return 0; })})},
          {"NmBase.zok", ZokBytes(24, {SolidPicture(60, 30, 0x00FF00)})},
          {"NmBase.msk", ZokBytes(8, {MaskPicture(60, 30, [](int, int) { return 255; })})}};
}

class BacklogScreenShown : public BacklogClick {
 protected:
  void SetUp() override {
    BacklogClick::SetUp();
    std::snprintf(g_gameFolder, sizeof g_gameFolder, "%s", folder_.File("").c_str());
    ASSERT_TRUE(WriteArchive(folder_.File("CHIP.ARC"), BacklogPictures()));
    for (PlaneId p : {1, 9, 10}) ASSERT_EQ(CreatePlane(p, 1024, 768), 1);
    g_transition = TransitionState{};
    g_transition.pageShown = 9;
    g_transition.pageComposing = 10;
  }
  void TearDown() override {
    ResetBacklogScreen();
    g_transition = TransitionState{};
    g_messageState = MessageState{};
    BacklogClick::TearDown();
  }
  TempFolder folder_;
};

// The backlog's keyword links answer the pointer only while it is shown: once it closes, a click
// where one of them was must not open the glossary, and the game's own links answer again.
TEST_P(BacklogScreenShown, ItsLinksGoWithItAndTheGamesComeBack) {
  Message(0, "word", 1, 0);
  for (int b = 0; b < 4; ++b) g_backlog.entries[0].byteLink[b] = 7;
  Ring(1, 1);
  g_messageState.waitClick = 0;  // a message that ended by itself: the window is not redrawn
  const LinkRegion game{9, RECT{500, 700, 560, 724}};
  g_linkRegions = {game};
  ASSERT_EQ(LoadBacklogScreen(), 1);
  // Row 16 (after 15 blank lines and the name line) at y 27 + 35 x 16, x 152 + 20.
  const int x = 180, y = 27 + 35 * 16 + 5;
  ASSERT_EQ(FindLinkAtPoint(x, y), 7);
  EXPECT_EQ(FindLinkAtPoint(510, 705), -1);
  g_transition.active = 0;
  CloseBacklogScreen();
  EXPECT_EQ(g_backlog.screenOpen, 0u);
  EXPECT_EQ(FindLinkAtPoint(x, y), -1);
  EXPECT_EQ(FindLinkAtPoint(510, 705), 9);
}

INSTANTIATE_TEST_SUITE_P(Formats, BacklogScreenShown, testing::Values(kDisplayFormats[0]), FormatName);

}  // namespace
