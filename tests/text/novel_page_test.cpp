#include "text/novel_page.h"

#include "script/timers.h"
#include "shell/game.h"
#include "tests/text/window_fixture.h"
#include "text/backlog.h"

namespace {

constexpr uint32_t kSceneColour = 0x00008000;

class NovelPageTest : public MessageWindowTest {
 protected:
  void SetUp() override {
    MessageWindowTest::SetUp();
    WriteSkin(1);
    ASSERT_EQ(LoadWindowSkin(1), 1);
    for (PlaneId p : {kNovelPagePlane, kNovelGlyphPlane, kNovelBackdropPlane})
      ASSERT_EQ(CreatePlane(p, 1024, 768), 1);
    MaskBuffer& b = g_gameStartPictures.novelTextCoverage;
    b.data = AllocAlignedBuffer(1024 * 768, &b.block);
    ASSERT_NE(b.data, nullptr);
    std::memset(b.data, 0, 1024 * 768);
    b.width = 1024, b.height = 768;
    ClearBacklog();
    g_novelPage = {};
    g_novelPage.on = 1;
    g_messageWindowFade.shown = 1;
    g_messageState.backdropDirty = 1;
    g_gameConfig[ConfigIndex::FastEffects] = 1;
    g_gameConfig[ConfigIndex::TextSpeed] = 4;
    g_textFadeQueue.count = 0;
  }
  void TearDown() override {
    MaskBuffer& b = g_gameStartPictures.novelTextCoverage;
    std::free(b.block);
    b = {};
    g_novelPage = {};
    MessageWindowTest::TearDown();
  }
  // The message instruction's part in novel mode: a new page when this one is full, the message
  // prepared and committed to the backlog.
  static void ShowNovel(const char* name, const std::string& text, int percent = 100) {
    NovelPage& page = g_novelPage;
    MessageState& m = g_messageState;
    page.complete = 0;
    if (page.linesUsed >= kNovelPageLines || IsNewestEntryPageEnd()) {
      page.linesUsed = page.messages = 0;
      m.backdropDirty = 1;
    }
    DisplayMessage(text);
    m.lineSteps = m.keepFades = m.keepText = 0;
    m.mode = 0;
    m.hasName = name ? 1 : 0;
    std::snprintf(m.speakerName, sizeof m.speakerName, "%s", name ? name : "");
    m.fontPercent = percent;
    if (!m.codesOnly) {
      RecordBacklogEntry(BacklogCommitMessage, nullptr, 0, 0, 0);
      page.counter += 1;
    }
  }
  static void Frame(int ticks = 1) {
    FillPlane(1, kSceneColour);
    UpdateNovelText(ticks, 0, uint32_t(15 * ticks));
  }
  static uint8_t* Coverage() { return NovelPageCoverage(); }
  // A fresh page with nothing recorded: each round of a table starts from it.
  static void EmptyPage() {
    ClearBacklog();
    g_novelPage = {};
    g_novelPage.on = 1;
    std::memset(Coverage(), 0, 1024 * 768);
  }
  static long CoverageIn(int left, int top, int right, int bottom) {
    long sum = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) sum += Coverage()[size_t(y) * 1024 + x];
    return sum;
  }
  static long Rows(int top, int bottom) { return CoverageIn(kNovelTextX, top, 1024, bottom); }
  static std::vector<uint8_t> CoverageCopy() { return {Coverage(), Coverage() + 1024 * 768}; }
  // The first row where the coverage differs from `before`, -1 when none does.
  static int FirstChangedRow(const std::vector<uint8_t>& before) {
    for (size_t i = 0; i < before.size(); ++i)
      if (Coverage()[i] != before[i]) return int(i / 1024);
    return -1;
  }
};

TEST_F(NovelPageTest, MessagesAccumulateBelowTheNamedOne) {
  ShowNovel("Ann", "first line\\nsecond line");
  Frame();
  EXPECT_EQ(g_messageState.fullyShown, 1u);
  EXPECT_EQ(g_novelPage.messages, 1);
  EXPECT_EQ(g_novelPage.linesUsed, 1);  // the name line
  EXPECT_GT(Rows(36, 60), 0);           // the name at 36
  EXPECT_GT(Rows(71, 95), 0);           // the lines at 71 and 106
  EXPECT_GT(Rows(106, 130), 0);
  EXPECT_EQ(Rows(61, 70) + Rows(96, 105) + Rows(131, 768), 0);
  EXPECT_EQ(CoverageIn(0, 0, kNovelTextX - 1, 768), 0);

  Frame();  // released: its lines are counted
  EXPECT_EQ(g_novelPage.complete, 1);
  EXPECT_EQ(g_novelPage.linesUsed, 3);
  EXPECT_EQ(g_messageState.waiting, 0u);
  EXPECT_EQ(GetNovelTextTop(), 141);

  ShowNovel(nullptr, "third");
  Frame();
  EXPECT_GT(Rows(141, 165), 0);
  EXPECT_GT(Rows(71, 95), 0);  // the page keeps the first message
  int textPixels = 0;
  for (int x = 170; x < 240; ++x)
    for (int y = 141; y < 165; ++y) textPixels += GetPixel(1, x, y) != Rgb(0, 128, 0);
  EXPECT_GT(textPixels, 0);

  // Rebuilding the page from the backlog gives the same coverage.
  std::vector<uint8_t> live(Coverage(), Coverage() + 1024 * 768);
  RedrawNovelPage();
  EXPECT_EQ(std::memcmp(live.data(), Coverage(), live.size()), 0);
  Frame();
  std::memset(Coverage(), 0, 1024 * 768);
  RedrawNovelPage();  // also once the current message is counted
  EXPECT_EQ(std::memcmp(live.data(), Coverage(), live.size()), 0);
}

// A continuation makes no backlog entry: the message before it stays one of the page's messages,
// so the continuation stands below that message's lines at their own height, live as after a
// redraw (with a font percent other than 100 its lines are not 35 px apart).
TEST_F(NovelPageTest, AContinuationStandsBelowTheMessageBeforeIt) {
  for (const int percent : {50, 150}) {
    SCOPED_TRACE(percent);
    EmptyPage();
    ShowNovel(nullptr, "abc\\ndef", percent);
    Frame();
    Frame();  // released: its lines are counted
    ASSERT_EQ(g_novelPage.complete, 1);
    const int below = 36 + 2 * (11 + percent * 24 / 100);
    EXPECT_EQ(GetNovelTextTop(), below);

    g_novelPage.complete = 0;
    DisplayMessage("ghi");
    g_messageState.mode = 3;
    g_messageState.fontPercent = 100;
    Frame();
    EXPECT_GT(Rows(below, below + 24), 0);
    std::vector<uint8_t> live(Coverage(), Coverage() + 1024 * 768);
    std::memset(Coverage(), 0, 1024 * 768);
    RedrawNovelPage();
    EXPECT_EQ(std::memcmp(live.data(), Coverage(), live.size()), 0);
  }
}

// A message of 100 bytes takes 1, 2 or 3 page lines at 50, 100 and 150 % (112, 56 and 37 bytes a
// line), whatever its backlog line count (cut at 56 bytes): the next message starts below the lines
// the page drew, and a page-out fades and clears the lines of its own message only.
TEST_F(NovelPageTest, TheNextMessageAndThePageOutFollowThePagesOwnLines) {
  const struct {
    int percent, lines, pitch, lineWidth;
  } cases[] = {{50, 1, 23, 112 * 6}, {100, 2, 35, 56 * 12}, {150, 3, 47, 37 * 18}};
  const std::string text(100, 'a');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    EmptyPage();
    g_gameConfig[ConfigIndex::FastEffects] = 1;
    g_gameConfig[ConfigIndex::TextSpeed] = 4;
    ShowNovel(nullptr, text, c.percent);
    Frame();
    Frame();
    ASSERT_EQ(g_novelPage.complete, 1);
    ASSERT_EQ(g_novelPage.linesUsed, c.lines);
    const int glyphTop = FirstChangedRow(std::vector<uint8_t>(1024 * 768, 0)) - kNovelFirstLineY;
    const int top = kNovelFirstLineY + c.lines * c.pitch;
    EXPECT_EQ(GetNovelTextTop(), top);
    const std::vector<uint8_t> firstOnly = CoverageCopy();

    g_gameConfig[ConfigIndex::FastEffects] = 0;
    g_gameConfig[ConfigIndex::TextSpeed] = 2;
    ShowNovel(nullptr, text, c.percent);
    g_messageState.lineSteps = 1;
    int frames = 0;
    while (!g_messageState.fullyShown && frames < 10) Frame(), ++frames;
    ASSERT_EQ(g_messageState.fullyShown, 1u);
    ASSERT_EQ(g_messageState.lineSteps, 1u);  // its fade-ins still run
    EXPECT_EQ(FirstChangedRow(firstOnly), top + glyphTop);
    // Rebuilt from the backlog, the page stands as drawn.
    const std::vector<uint8_t> live = CoverageCopy();
    RedrawNovelPage();
    EXPECT_EQ(FirstChangedRow(live), -1);

    while (g_messageState.lineSteps && frames < 60) Frame(), ++frames;
    ASSERT_EQ(g_messageState.lineSteps, 0u);
    ASSERT_EQ(g_messageState.pageOutRunning, 1u);
    const TextFadeQueue& q = g_textFadeQueue;
    ASSERT_GT(q.count, 0);
    EXPECT_EQ(q.mode[q.count - 1], -1);
    const RECT& r = q.rect[q.count - 1];
    EXPECT_EQ(r.left, kNovelTextX);
    EXPECT_EQ(r.top, top - 9);
    EXPECT_EQ(r.right, kNovelTextX + c.lineWidth);
    EXPECT_EQ(r.bottom, top + c.lines * c.pitch);
    while (g_messageState.pageOutRunning && frames < 120) Frame(), ++frames;
    ASSERT_EQ(g_messageState.pageOutRunning, 0u);
    EXPECT_EQ(FirstChangedRow(firstOnly), -1);  // the first message whole, nothing of the second
  }
}

TEST_F(NovelPageTest, CellsAndLineCapacityFollowTheFontPercent) {
  ShowNovel(nullptr, std::string(150, 'a'), 50);
  Frame();
  // 6 x 12 cells, 112 bytes a line, lines 23 pixels apart.
  EXPECT_GT(CoverageIn(170 + 111 * 6, 36, 170 + 112 * 6, 48), 0);
  EXPECT_EQ(CoverageIn(170 + 112 * 6 + 2, 36, 1024, 768), 0);
  EXPECT_GT(CoverageIn(170, 59, 170 + 38 * 6, 71), 0);
  EXPECT_EQ(CoverageIn(170 + 38 * 6 + 2, 59, 1024, 71), 0);
  EXPECT_EQ(Rows(48, 59) + Rows(71, 768), 0);
}

TEST_F(NovelPageTest, SpeedFourAndSkippingShowAllAtOnceWithoutFadeIns) {
  struct Case {
    int speed, skip, whole, fades;
  } cases[] = {{4, 0, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 1}, {2, 0, 0, 1}};
  g_gameConfig[ConfigIndex::FastEffects] = 0;
  for (const Case& c : cases) {
    g_novelPage.linesUsed = g_novelPage.messages = 0;
    g_gameConfig[ConfigIndex::TextSpeed] = c.speed;
    ShowNovel(nullptr, "abcdefghij");
    g_messageState.skipMode = uint32_t(c.skip);
    Frame();
    EXPECT_EQ(g_messageState.fullyShown, uint32_t(c.whole)) << c.speed << " " << c.skip;
    EXPECT_EQ(AreTextFadesPending(), c.fades) << c.speed << " " << c.skip;
    g_messageState.skipMode = 0;
  }
}

// The lines fade out and the backdrop comes back under them; at the top speed (the fade cut) they
// leave at once, as they do at the end of the fade.
TEST_F(NovelPageTest, LineStepsFadeTheLinesOutAndRestoreTheBackdrop) {
  for (const int speed : {2, 4}) {
    SCOPED_TRACE(speed);
    EmptyPage();
    g_gameConfig[ConfigIndex::FastEffects] = 1;
    g_gameConfig[ConfigIndex::TextSpeed] = 4;
    ShowNovel(nullptr, "kept");
    Frame();
    Frame();
    ASSERT_EQ(g_novelPage.linesUsed, 1);
    g_gameConfig[ConfigIndex::FastEffects] = 0;
    g_gameConfig[ConfigIndex::TextSpeed] = speed;
    ShowNovel(nullptr, "fading\\nout");
    g_messageState.lineSteps = 1;
    int frames = 0;
    while (g_messageState.lineSteps && frames < 60) Frame(), ++frames;
    ASSERT_EQ(g_messageState.lineSteps, 0u);
    EXPECT_EQ(g_messageState.waiting, 0u);
    if (speed < 4) {
      EXPECT_EQ(g_messageState.pageOutRunning, 1u);
      EXPECT_GT(Rows(71, 130), 0);
    }
    while (g_messageState.pageOutRunning && frames < 120) Frame(), ++frames;
    EXPECT_EQ(g_messageState.pageOutRunning, 0u);
    EXPECT_EQ(g_messageState.waitClick, 0u);
    EXPECT_EQ(Rows(62, 768), 0);  // the faded lines are gone
    EXPECT_GT(Rows(36, 60), 0);   // the message above stays
    EXPECT_EQ(GetPixel(kNovelPagePlane, 200, 80), GetPixel(kNovelBackdropPlane, 200, 80));
  }
}

TEST_F(NovelPageTest, LinesStopAtTheFifteenthAndNamesCountOnce) {
  g_novelPage.linesUsed = 14;
  ShowNovel(nullptr, "a\\nb\\nc");
  Frame();
  const int y = 36 + 14 * 35;
  EXPECT_GT(Rows(y, y + 24), 0);
  EXPECT_EQ(Rows(y + 25, 768), 0);

  // A pause before the first character keeps nothing shown for several frames: the name still
  // takes one line.
  g_novelPage = {};
  g_novelPage.on = 1;
  g_gameConfig[ConfigIndex::TextSpeed] = 3;
  ShowNovel("Bo", "%T200xyz");
  for (int f = 0; f < 5; ++f) Frame();
  EXPECT_EQ(g_messageState.bytesShown, 0);
  EXPECT_EQ(g_novelPage.linesUsed, 1);
  while (!g_messageState.fullyShown && g_novelPage.linesUsed == 1 && g_messageState.bytesShown < 3) Frame();
  EXPECT_EQ(g_novelPage.linesUsed, 1);

  // A message of codes only is not one of the page's messages (it has no backlog entry).
  Frame();
  const int messages = g_novelPage.messages;
  ShowNovel(nullptr, "");
  ASSERT_EQ(g_messageState.codesOnly, 1u);
  Frame();
  EXPECT_EQ(g_novelPage.messages, messages);
}

TEST_F(NovelPageTest, SlotFormRoundTripsAndRefusesBadFlags) {
  const NovelPage page{1, 1, 0, 170, 7, 2, 1, 42};
  uint8_t bytes[kNovelPageFileSize];
  WriteNovelPage(page, bytes);
  NovelPage back{};
  ASSERT_EQ(ReadNovelPage(bytes, sizeof bytes, &back), 1);
  EXPECT_EQ(std::memcmp(&back, &page, sizeof page), 0);
  EXPECT_EQ(ReadNovelPage(bytes, sizeof bytes - 1, &back), 0);
  bytes[4] = 2;  // `on` is a flag
  NovelPage untouched{};
  EXPECT_EQ(ReadNovelPage(bytes, sizeof bytes, &untouched), 0);
  EXPECT_EQ(untouched.counter, 0);

  CompleteNovelPage(5);  // a message counts three lines at most
  EXPECT_EQ(g_novelPage.linesUsed, 3);
  EXPECT_EQ(IsNovelPageComplete(), 1);
}

}  // namespace
