// The message and append instructions in novel mode: where each line of a message lands on the page
// and what the page counts for it, at font sizes where its lines differ from the backlog's.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/glyph.h"
#include "display/planes.h"
#include "display/transition.h"
#include "saves/saves.h"
#include "screens/input_commands.h"
#include "shell/game.h"
#include "tests/script/script_fixture.h"
#include "text/layout.h"
#include "text/novel_page.h"
#include "text/reveal.h"

namespace {

class NovelMessages : public ScriptTest {
 protected:
  static void SetUpTestSuite() {
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_TRUE(InitWindowedDevice(nullptr, 0));
  }
  static void TearDownTestSuite() {
    ReleaseDisplayDevice();
    SetDisplayOverride(0, 0, 0, 0);
  }
  void SetUp() override {
    ScriptTest::SetUp();
    for (PlaneId p : {PlaneId(1), kNovelPagePlane, kNovelGlyphPlane, kNovelBackdropPlane})
      ASSERT_TRUE(CreatePlane(p, 1024, 768));
    MaskBuffer& b = g_gameStartPictures.novelTextCoverage;
    b.data = AllocAlignedBuffer(1024 * 768, &b.block);
    ASSERT_NE(b.data, nullptr);
    b.width = 1024, b.height = 768;
    g_gameConfig[ConfigIndex::UseCustomFont] = 1;
    std::snprintf(g_gameConfig.fontFace, sizeof g_gameConfig.fontFace, "%s",
                  platform::Utf8ToCp932("ＭＳ ゴシック").c_str());
    g_gameConfig[ConfigIndex::FastEffects] = 1;
    g_gameConfig[ConfigIndex::TextSpeed] = 4;
    g_fontAntialias = 1;
    EmptyPage();
  }
  void TearDown() override {
    MaskBuffer& b = g_gameStartPictures.novelTextCoverage;
    std::free(b.block);
    b = {};
    DestroyGlyphCaches();
    g_linkRegions.clear();
    ScriptTest::TearDown();
  }
  // The message counter runs on, as in a game: a name is drawn once per message.
  static void EmptyPage() {
    ClearBacklog();
    const int32_t counter = g_novelPage.counter;
    g_novelPage = {};
    g_novelPage.on = 1;
    g_novelPage.counter = counter;
    std::memset(NovelPageCoverage(), 0, 1024 * 768);
  }
  // One instruction, then frames until the page has counted the message's lines.
  void Step() {
    Pass();
    for (int f = 0; f < 10 && !g_novelPage.complete; ++f) UpdateNovelText(1, 0, 15);
    ASSERT_EQ(g_novelPage.complete, 1);
  }
  static long Rows(int top, int bottom) {
    long sum = 0;
    const uint8_t* c = NovelPageCoverage();
    for (int y = std::max(top, 0); y < std::min(bottom, 768); ++y)
      for (int x = kNovelTextX; x < 1024; ++x) sum += c[size_t(y) * 1024 + x];
    return sum;
  }
  // Ink in each of `lines` text lines from y `top` (pitch apart, glyphs `height` high) and none
  // anywhere else below the first line at `from`.
  static void ExpectLines(int from, int top, int lines, int pitch, int height) {
    EXPECT_EQ(Rows(from, top), 0) << "above the text at " << top;
    for (int k = 0; k < lines; ++k)
      EXPECT_GT(Rows(top + k * pitch, top + k * pitch + height), 0) << "line " << k;
    for (int k = 0; k + 1 < lines; ++k)
      EXPECT_EQ(Rows(top + k * pitch + height + 1, top + (k + 1) * pitch), 0) << "between " << k;
    EXPECT_EQ(Rows(top + (lines - 1) * pitch + height + 1, 768), 0) << "below the text";
  }
};

// A string operand of the script source: backslashes doubled.
std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (const char c : s) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out + "\"";
}

// The code that sets a message's font percent.
std::string Size(int percent) { return "%" + std::to_string(percent + 1000).substr(1); }

// A message whose page lines (at its own size) would reach the fifteenth starts a new page, so that
// every line of it is drawn; one that fits stays below the page's lines. 100 bytes take 3 page lines
// at 150 %, 2 at 100 % and 1 at 50 % (the backlog counts 2 whatever the size).
TEST_F(NovelMessages, AMessageStartsANewPageWhenItsPageLinesWouldReachTheFifteenth) {
  const struct {
    int percent;
    bool named;
    int linesBefore;
    int textTop, lines, linesUsed;
  } cases[] = {
      {150, true, 12, 71, 3, 4},            // the name and 3 lines would end at the 16th
      {150, false, 12, 36, 3, 3},           // 15 lines reached, as at 100 %
      {50, true, 13, 36 + 14 * 35, 1, 15},  // the name and its 1 line fit the last two
      {100, true, 12, 36 + 13 * 35, 2, 15},
      {100, true, 13, 71, 2, 3},
      {100, false, 13, 36, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.percent << "% named " << c.named << " after " << c.linesBefore);
    EmptyPage();
    const std::string text = Quoted(Size(c.percent) + std::string(100, 'a'));
    Start(c.named ? "namedmsg 1, 0, 0, 0, \"Ann\", " + text + "\npause" : "msg 1, 0, 0, " + text + "\npause");
    g_novelPage.linesUsed = c.linesBefore;
    Step();
    ASSERT_EQ(g_messageState.fontPercent, c.percent);
    const int height = c.percent * 24 / 100;
    ExpectLines(c.named ? c.textTop : 0, c.textTop, c.lines, height + 11, height);
    EXPECT_EQ(g_novelPage.linesUsed, c.linesUsed);
  }
}

// Blank lines of a message of codes only are counted as the backlog counts them (without the cap of
// three): five line breaks after 9 lines start a new page.
TEST_F(NovelMessages, BlankLinesOfCodesOnlyCountWhole) {
  for (const int before : {8, 9}) {
    SCOPED_TRACE(before);
    EmptyPage();
    Start("msg 1, 0, 0, \"%N%N%N%N%N\"\npause");
    g_novelPage.linesUsed = before;
    Step();
    ASSERT_EQ(g_messageState.codesOnly, 1u);
    EXPECT_EQ(g_novelPage.linesUsed, (before == 9 ? 0 : before) + 3);
  }
}

// An append shows the message again with its added text: its earlier lines stay where they were
// and the page counts the whole message's lines once.
TEST_F(NovelMessages, AnAppendedMessageKeepsItsPlaceAndCountsItsLinesOnce) {
  const struct {
    int percent;
    bool named;
    std::string first, added;
    int lines;
  } cases[] = {
      {100, false, "first", " second", 1},
      {100, false, "line one\\nline two", " and more", 2},
      {100, true, "one\\ntwo\\nthree", "!", 3},
      {150, true, std::string(40, 'a'), "bbb", 2},  // 37 bytes a line
      {50, false, "abc\\ndef", "ghi", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.percent << "% " << c.first);
    EmptyPage();
    const std::string text = Quoted(Size(c.percent) + c.first);
    Start((c.named ? "namedmsg 1, 0, 0, 0, \"Ann\", " + text : "msg 1, 0, 0, " + text) + "\nappend 2, " +
          Quoted(c.added) + "\npause");
    Step();
    const int height = c.percent * 24 / 100, pitch = height + 11;
    const int textTop = c.named ? 71 : 36;
    ASSERT_EQ(g_novelPage.linesUsed, (c.named ? 1 : 0) + c.lines);
    Step();
    ASSERT_EQ(g_messageState.fontPercent, c.percent);
    ExpectLines(textTop, textTop, c.lines, pitch, height);
    EXPECT_EQ(g_novelPage.linesUsed, (c.named ? 1 : 0) + c.lines);
    EXPECT_EQ(g_novelPage.messages, 1);
    EXPECT_EQ(GetNovelTextTop(), textTop + c.lines * pitch);
  }
}

// An append to a continuation (which is not one of the page's messages) leaves the message before
// it one of them: the page is rebuilt with it, and the next message goes below both.
TEST_F(NovelMessages, AnAppendToAContinuationKeepsTheMessageBeforeIt) {
  Start("msg 1, 0, 0, \"%150abc\"\nmsg 2, 3, 0, \"def\"\nappend 3, \"ghi\"\npause");
  Step();
  Step();
  Step();
  EXPECT_STREQ(g_messageState.text, "defghi");
  EXPECT_EQ(g_novelPage.messages, 1);
  EXPECT_EQ(g_novelPage.linesUsed, 2);
  EXPECT_EQ(GetNovelTextTop(), 36 + 47 + 35);
  std::memset(NovelPageCoverage(), 0, 1024 * 768);
  RedrawNovelPage();
  EXPECT_GT(Rows(36, 72), 0);
}

// A continuation of codes only with %K, with a speaker or without, puts the message before it back
// to wait for a click: the click counts its lines once more, so they are given back first, whatever
// their number, and the next message goes right below them.
TEST_F(NovelMessages, AMessagePutBackByAContinuationCountsItsLinesOnce) {
  for (const char* continuation : {"msg 2, 3, 0, \"%K\"", "namedmsg 2, 3, 0, 0, \"Bo\", \"%K\""}) {
    for (const char* text : {"one", "one\\ntwo", "one\\ntwo\\nthree"}) {
      SCOPED_TRACE(testing::Message() << continuation << " after " << text);
      EmptyPage();
      Start("namedmsg 1, 0, 0, 0, \"Ann\", " + Quoted(text) + "\n" + continuation +
            "\nmsg 3, 0, 0, \"next\"\npause");
      Step();
      const int linesUsed = g_novelPage.linesUsed;
      Pass();
      for (int f = 0; f < 3; ++f) UpdateNovelText(1, 0, 15);
      ASSERT_EQ(g_messageState.waiting, 1u) << "waits for the click";
      AdvanceMessage(0);
      EXPECT_EQ(g_novelPage.linesUsed, linesUsed);
      EXPECT_EQ(g_novelPage.messages, 1);
      const int below = 36 + 35 * linesUsed;
      EXPECT_EQ(GetNovelTextTop(), below);
      Step();
      ExpectLines(below, below, 1, 35, 24);
    }
  }
}

// Text appended after such a wait goes on in the put-back message's lines, at any size.
TEST_F(NovelMessages, TextAppendedAfterAPutBackStandsInItsLines) {
  for (const char* continuation : {"msg 2, 3, 0, \"%K\"", "namedmsg 2, 3, 0, 0, \"Bo\", \"%K\""}) {
    for (const int percent : {50, 150}) {
      SCOPED_TRACE(testing::Message() << continuation << " at " << percent);
      EmptyPage();
      Start("msg 1, 0, 0, " + Quoted(Size(percent) + "one") + "\n" + continuation +
            "\nappend 3, \"two\"\npause");
      Step();
      Pass();
      for (int f = 0; f < 3; ++f) UpdateNovelText(1, 0, 15);
      AdvanceMessage(0);
      Step();
      ASSERT_STREQ(g_messageState.text, "onetwo");
      const int height = percent * 24 / 100;
      ExpectLines(0, 36, 1, height + 11, height);
      EXPECT_EQ(g_novelPage.linesUsed, 1);
      EXPECT_EQ(GetNovelTextTop(), 36 + height + 11);
      // The entry holds the appended text too: a page rebuilt now is the page as it stands.
      ASSERT_NE(NewestBacklogEntry(), nullptr);
      EXPECT_NE(std::strstr(NewestBacklogEntry()->text, "two"), nullptr);
      const std::vector<uint8_t> page(NovelPageCoverage(), NovelPageCoverage() + 1024 * 768);
      RedrawMessageText(0);
      UpdateNovelText(1, 0, 15);
      EXPECT_TRUE(std::equal(page.begin(), page.end(), NovelPageCoverage()));
      EXPECT_EQ(GetNovelTextTop(), 36 + height + 11);
    }
  }
}

// A put-back saved by an earlier build (the message as a continuation) is told from the page's
// counts and the newest entry. An append that changed the
// size leaves its entry counted at the old one, so the page counts fewer lines than the entry
// seems to end at: a continuation of its own text after it is none the less no put-back (taken
// for one, the rebuilt page left the appended message out).
TEST_F(NovelMessages, OnlyTheEntrysOwnMessageIsAPutBack) {
  const struct {
    bool putBack;
    std::string script;
  } cases[] = {
      {true,
       "namedmsg 1, 0, 0, 0, \"Ann\", " + Quoted(Size(150) + std::string(40, 'a')) + "\nmsg 2, 3, 0, \"%K\""},
      {false, "namedmsg 1, 0, 0, 0, \"Ann\", " + Quoted(Size(150) + std::string(40, 'a')) + "\nappend 2, " +
                  Quoted(Size(50) + "b") + "\nmsg 3, 3, 0, \"two%K\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EmptyPage();
    Start(c.script + "\npause");
    // Before an append the message waits for the click.
    for (int k = c.putBack ? 1 : 2; k > 0; --k) {
      Pass();
      for (int f = 0; f < 20 && !g_novelPage.complete; ++f) {
        if (g_messageState.fullyShown && g_messageState.waiting) AdvanceMessage(0);
        UpdateNovelText(1, 0, 15);
      }
      ASSERT_EQ(g_novelPage.complete, 1);
    }
    Pass();
    ASSERT_EQ(g_messageState.keepText, 1u);
    if (c.putBack) {
      // A put-back as a save of an earlier build holds it: the message as a continuation, still
      // one of the page's messages, shown whole (a put-back now keeps the message's own mode).
      EXPECT_FALSE(IsNewestEntryPutBack());
      g_messageState.mode = 3;
      g_messageState.fullyShown = 1;
      g_novelPage.messages += 1;
    }
    EXPECT_EQ(IsNewestEntryPutBack(), c.putBack);
    AdvanceMessage(0);
  }
}

// A codes-only continuation with %K puts the message before it back, already drawn, to wait for a
// click. The page rebuilt then (a screen closing over the wait), or from a save made then, is the
// page as it stood: each message once, at its place. A continuation of its own text, and one put
// back, have no entry: they are drawn as the current message as before.
TEST_F(NovelMessages, APageWaitingOnAContinuationIsRebuiltAsItStood) {
  std::filesystem::create_directories(dir_ / "save");
  std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", (dir_ / "save").c_str());
  std::snprintf(g_saveExtension, sizeof g_saveExtension, "ext");
  const struct {
    int counted;  // messages before the one that waits
    std::string script;
  } cases[] = {
      {1, "namedmsg 1, 0, 0, 0, \"Ann\", \"one\"\nmsg 2, 3, 0, \"%K\""},
      {1, "msg 1, 0, 0, " + Quoted("one\\ntwo") + "\nmsg 2, 3, 0, \"%K\""},
      {2, "msg 1, 0, 0, \"zero\"\nnamedmsg 2, 0, 0, 0, \"Ann\", " + Quoted(Size(150) + "one\\ntwo") +
              "\nmsg 3, 3, 0, \"%K\""},
      {1, "msg 1, 0, 0, \"one\"\nmsg 2, 3, 0, \"two%K\""},
      {2, "msg 1, 0, 0, \"one\"\nmsg 2, 3, 0, \"two\"\nmsg 3, 3, 0, \"%K\""},
      {1, "namedmsg 1, 0, 0, 0, \"Ann\", \"one\"\nnamedmsg 2, 3, 0, 0, \"Bo\", \"%K\""},
      {2, "msg 1, 0, 0, \"zero\"\nnamedmsg 2, 0, 0, 0, \"Ann\", " + Quoted(Size(150) + "one\\ntwo") +
              "\nnamedmsg 3, 3, 0, 0, \"Bo\", \"%K\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EmptyPage();
    Start(c.script + "\npause");
    for (int k = 0; k < c.counted; ++k) Step();
    Pass();
    ASSERT_EQ(g_messageState.keepText, 1u);
    for (int f = 0; f < 3; ++f) UpdateNovelText(1, 0, 15);
    ASSERT_EQ(g_messageState.waiting, 1u);
    const std::vector<uint8_t> page(NovelPageCoverage(), NovelPageCoverage() + 1024 * 768);
    const auto firstChangedRow = [&page] {
      const uint8_t* now = NovelPageCoverage();
      for (size_t i = 0; i < page.size(); ++i)
        if (now[i] != page[i]) return int(i / 1024);
      return -1;
    };
    ASSERT_EQ(SaveGame(1, 0), 1);

    RedrawMessageText(0);
    UpdateNovelText(1, 0, 15);
    EXPECT_EQ(firstChangedRow(), -1) << "redrawn";

    EmptyPage();
    ASSERT_EQ(LoadGame(1, 0), 1);
    FinishTransitionForAbort();
    UpdateNovelText(1, 0, 15);
    EXPECT_EQ(firstChangedRow(), -1) << "loaded";
    AdvanceMessage(0);
  }
}

// Messages 1 to 4, of three lines each.
std::string TwelveLines() {
  std::string script;
  for (int k = 1; k <= 4; ++k) script += "msg " + std::to_string(k) + ", 0, 0, \"a\\\\nb\\\\nc\"\n";
  return script;
}

// A put-back adds nothing to the page, so a page full to its 14th or 15th line does not start anew
// under the message it puts back: the message waits where it stands (rebuilt, or loaded from a save
// made then, as it stood), the click counts it once, and the message after it starts the new page.
TEST_F(NovelMessages, APutBackOnAFullPageLeavesTheNewPageToTheNextMessage) {
  std::filesystem::create_directories(dir_ / "save");
  std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", (dir_ / "save").c_str());
  std::snprintf(g_saveExtension, sizeof g_saveExtension, "ext");
  const struct {
    const char* last;  // after 12 lines
    int linesUsed;
  } lasts[] = {
      {"msg 5, 0, 0, \"d\\\\ne\"", 14},
      {"namedmsg 5, 0, 0, 0, \"Ann\", \"d\"", 14},
      {"namedmsg 5, 0, 0, 0, \"Ann\", \"d\\\\ne\"", 15},
  };
  for (const char* continuation : {"msg 6, 3, 0, \"%K\"", "namedmsg 6, 3, 0, 0, \"Bo\", \"%K\""}) {
    for (const auto& c : lasts) {
      SCOPED_TRACE(testing::Message() << c.last << " then " << continuation);
      EmptyPage();
      Start(TwelveLines() + c.last + "\n" + continuation + "\nmsg 7, 0, 0, \"next\"\npause");
      for (int k = 0; k < 5; ++k) Step();
      ASSERT_EQ(g_novelPage.linesUsed, c.linesUsed);
      ASSERT_EQ(g_novelPage.messages, 5);
      const std::vector<uint8_t> page(NovelPageCoverage(), NovelPageCoverage() + 1024 * 768);
      const auto unchanged = [&page] { return std::equal(page.begin(), page.end(), NovelPageCoverage()); };

      Pass();
      for (int f = 0; f < 3; ++f) UpdateNovelText(1, 0, 15);
      ASSERT_EQ(g_messageState.waiting, 1u) << "waits for the click";
      EXPECT_TRUE(unchanged()) << "waiting";
      ASSERT_EQ(SaveGame(1, 0), 1);
      RedrawMessageText(0);
      UpdateNovelText(1, 0, 15);
      EXPECT_TRUE(unchanged()) << "redrawn";
      EmptyPage();
      ASSERT_EQ(LoadGame(1, 0), 1);
      FinishTransitionForAbort();
      UpdateNovelText(1, 0, 15);
      EXPECT_TRUE(unchanged()) << "loaded";

      AdvanceMessage(0);
      UpdateNovelText(1, 0, 15);
      EXPECT_EQ(g_novelPage.linesUsed, c.linesUsed);
      EXPECT_EQ(g_novelPage.messages, 5);
      Pass();
      EXPECT_EQ(g_messageState.backdropDirty, 1u) << "the next message starts the new page";
      EXPECT_EQ(g_novelPage.linesUsed, 0);
      for (int f = 0; f < 10 && !g_novelPage.complete; ++f) UpdateNovelText(1, 0, 15);
      ExpectLines(0, 36, 1, 35, 24);
      EXPECT_EQ(g_novelPage.linesUsed, 1);
    }
  }
}

// A continuation that puts nothing back starts the new page of a full page itself: one with text of
// its own, and one of codes only without %K.
TEST_F(NovelMessages, AContinuationThatPutsNothingBackStartsTheNewPage) {
  for (const char* last : {"msg 5, 0, 0, \"d\\\\ne\"", "namedmsg 5, 0, 0, 0, \"Ann\", \"d\\\\ne\""}) {
    for (const char* continuation :
         {"msg 6, 3, 0, \"two\"", "namedmsg 6, 3, 0, 0, \"Bo\", \"two\"", "msg 6, 3, 0, \"%N\""}) {
      SCOPED_TRACE(testing::Message() << last << " then " << continuation);
      EmptyPage();
      Start(TwelveLines() + last + "\n" + continuation + "\npause");
      for (int k = 0; k < 5; ++k) Step();
      Pass();
      EXPECT_EQ(g_messageState.backdropDirty, 1u);
      EXPECT_EQ(g_novelPage.linesUsed, 0);
      EXPECT_EQ(g_novelPage.messages, 0);
      for (int f = 0; f < 10 && !g_novelPage.complete; ++f) UpdateNovelText(1, 0, 15);
    }
  }
}

// A continuation makes no backlog entry, so the page keeps the height of its lines itself: the next
// message stands right below them at any size, and stays there when the page is rebuilt from the
// backlog (which does not hold the continuation's text).
TEST_F(NovelMessages, TheMessageAfterAContinuationStandsBelowItsLines) {
  for (const int percent : {50, 100, 150}) {
    SCOPED_TRACE(percent);
    EmptyPage();
    Start("msg 1, 0, 0, \"abc\"\nmsg 2, 3, 0, " + Quoted(Size(percent) + "ddd\\neee") +
          "\nmsg 3, 0, 0, \"fff\"\nmsg 4, 0, 0, \"ggg\"\npause");
    Step();
    Step();
    ASSERT_EQ(g_messageState.fontPercent, percent);
    const int pitch = percent * 24 / 100 + 11;
    const int below = 36 + 35 + 2 * pitch;
    EXPECT_EQ(GetNovelTextTop(), below);
    const long continuation = Rows(71, below);
    Step();
    ExpectLines(below, below, 1, 35, 24);
    EXPECT_EQ(Rows(71, below), continuation);  // nothing of it drawn over the continuation

    RedrawNovelPage();
    ExpectLines(below, below, 1, 35, 24);
    Step();
    ExpectLines(below, below, 2, 35, 24);
  }
}

// A page taken from a slot holds no continuation (it is rebuilt from the backlog): the height of one
// shown before the load does not move what the loaded page holds in the same lines.
TEST_F(NovelMessages, ALoadedPageTakesNoContinuationShownBeforeTheLoad) {
  std::filesystem::create_directories(dir_ / "save");
  std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", (dir_ / "save").c_str());
  std::snprintf(g_saveExtension, sizeof g_saveExtension, "ext");
  Start("msg 1, 0, 0, \"abc\"\nmsg 2, 0, 0, " + Quoted("ddd\\neee") + "\npause");
  Step();
  Step();
  ASSERT_EQ(GetNovelTextTop(), 36 + 3 * 35);
  ASSERT_EQ(SaveGame(1, 0), 1);

  EmptyPage();
  Start("msg 1, 0, 0, \"abc\"\nmsg 2, 3, 0, " + Quoted("%150ddd\\neee") + "\npause");
  Step();
  Step();
  ASSERT_EQ(GetNovelTextTop(), 36 + 35 + 2 * 47);
  ASSERT_EQ(LoadGame(1, 0), 1);
  EXPECT_EQ(GetNovelTextTop(), 36 + 3 * 35);
}

// A load takes the page back to a message shown before (here in its pause, its name already on the
// page): its name is not counted again, and the message after it, shown once already under the
// same counter, gets its name line again.
TEST_F(NovelMessages, AfterALoadEachNameIsCountedOnce) {
  std::filesystem::create_directories(dir_ / "save");
  std::snprintf(g_saveFolder, sizeof g_saveFolder, "%s", (dir_ / "save").c_str());
  std::snprintf(g_saveExtension, sizeof g_saveExtension, "ext");
  Start("namedmsg 1, 0, 0, 0, \"Bo\", \"%T200abc\"\nnamedmsg 2, 0, 0, 0, \"Ann\", \"def\"\npause");
  Pass();
  UpdateNovelText(1, 0, 15);
  ASSERT_EQ(g_messageState.bytesShown, 0);
  ASSERT_EQ(g_novelPage.linesUsed, 1);
  ASSERT_EQ(SaveGame(1, 0), 1);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    for (int f = 0; f < 40 && !g_novelPage.complete; ++f) {
      platform::AdvanceTestClock(15);
      UpdateNovelText(1, 0, 15);
    }
    ASSERT_EQ(g_novelPage.linesUsed, 2);
    Step();
    EXPECT_EQ(g_novelPage.linesUsed, 4);
    ExpectLines(36 + 3 * 35, 36 + 3 * 35, 1, 35, 24);
    if (k == 0) {
      ASSERT_EQ(LoadGame(1, 0), 1);
      FinishTransitionForAbort();  // the load's way back to the scene
      ASSERT_EQ(g_novelPage.linesUsed, 1);
    }
  }
}

// Put back, a message whose lines the page does not count again: one of codes only (the click
// would count one line more than it gave back) and one released by line steps (faded out, it
// ended its page). The click counts nothing, the next message stands where it would have.
TEST_F(NovelMessages, APutBackOfCodesOnlyOrOfAFadedMessageCountsNothing) {
  for (const char* continuation : {"msg 3, 3, 0, \"%K\"", "namedmsg 3, 3, 0, 0, \"Bo\", \"%K\""}) {
    SCOPED_TRACE(continuation);
    EmptyPage();
    Start(std::string("msg 1, 0, 0, \"one\"\nmsg 2, 0, 0, \"%N%N\"\n") + continuation + "\npause");
    Step();
    Step();
    const int lines = g_novelPage.linesUsed;
    Pass();
    for (int f = 0; f < 3; ++f) UpdateNovelText(1, 0, 15);
    AdvanceMessage(0);
    UpdateNovelText(1, 0, 15);
    EXPECT_EQ(g_novelPage.linesUsed, lines);
  }
  g_gameConfig[ConfigIndex::FastEffects] = 0;
  for (const char* continuation : {"msg 2, 3, 0, \"%K\"", "namedmsg 2, 3, 0, 0, \"Bo\", \"%K\""}) {
    SCOPED_TRACE(continuation);
    EmptyPage();
    Start(std::string("msg 1, 0, 0, \"one%O\"\n") + continuation + "\nmsg 3, 0, 0, \"next\"\npause");
    const auto run = [](int frames) {
      for (int f = 0; f < frames; ++f) {
        platform::AdvanceTestClock(15);
        UpdateNovelText(1, 0, 15);
      }
    };
    Pass();
    for (int f = 0; f < 200 && (g_messageState.waiting || g_messageState.pageOutRunning); ++f) run(1);
    Pass();
    run(5);
    RedrawMessageText(0);
    run(1);
    EXPECT_EQ(Rows(0, 768), 0) << "the faded message drawn again";
    for (int f = 0; f < 50 && AreTextFadesPending(); ++f) run(1);
    AdvanceMessage(0);
    run(5);
    EXPECT_EQ(g_novelPage.linesUsed, 0);
    Pass();
    for (int f = 0; f < 10 && !g_novelPage.complete; ++f) run(1);
    EXPECT_GT(Rows(36, 60), 0);
    EXPECT_EQ(Rows(71, 95), 0);
  }
}

// A new page takes the old page's links with it, whether a full page or the message after a
// put-back on one starts it.
TEST_F(NovelMessages, ANewPageLeavesTheOldPagesLinksBehind) {
  for (const bool putBack : {false, true}) {
    SCOPED_TRACE(putBack);
    EmptyPage();
    g_linkRegions.clear();
    std::string script = "msg 1, 0, 0, \"%TS001link%TE\"\n";
    for (int k = 2; k <= 5; ++k)
      script += "msg " + std::to_string(k) + ", 0, 0, " + Quoted("a\\nb\\nc") + "\n";
    script += "namedmsg 6, 0, 0, 0, \"Ann\", \"d\"\n";  // the fifteenth line
    if (putBack) script += "msg 7, 3, 0, \"%K\"\n";
    Start(script + "msg 8, 0, 0, \"x\"\npause");
    for (int k = 0; k < 6; ++k) Step();
    ASSERT_EQ(FindGameLinkAtPoint(175, 40), 1);
    if (putBack) {
      Pass();
      for (int f = 0; f < 3; ++f) UpdateNovelText(1, 0, 15);
      AdvanceMessage(0);
      UpdateNovelText(1, 0, 15);
    }
    Step();
    EXPECT_EQ(g_novelPage.linesUsed, 1);
    EXPECT_EQ(FindGameLinkAtPoint(175, 40), -1);
  }
}

}  // namespace
