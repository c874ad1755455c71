#include <numeric>

#include "script/timers.h"
#include "tests/text/window_fixture.h"

namespace {

class Reveal : public MessageWindowTest {
 protected:
  void SetUp() override {
    MessageWindowTest::SetUp();
    WriteSkin(1);
    ASSERT_EQ(LoadWindowSkin(1), 1);
    g_messageWindowFade.shown = 1;
  }
  // Frames until the message is fully shown (at most limit).
  static int FramesToShow(int ticks, uint32_t ms, int limit = 400) {
    int frames = 0;
    while (!g_messageState.fullyShown && frames < limit) {
      UpdateWindowText(ticks, 0, ms);
      platform::AdvanceTestClock(ms);
      ++frames;
    }
    return frames;
  }
  static long CoverageIn(int left, int top, int right, int bottom) {
    long sum = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) sum += g_messageTextCoverage[size_t(y) * 1024 + x];
    return sum;
  }
};

TEST_F(Reveal, TextSpeedsAndCadence) {
  const std::string ten = Sj("あいうえおかきくけこ");
  g_gameConfig[ConfigIndex::TextSpeed] = 0;
  DisplayMessage(ten);
  UpdateWindowText(1, 0, 15);
  EXPECT_EQ(g_messageState.bytesShown, 2);  // the first character at once, even at speed 0
  for (int f = 0; f < 6; ++f) UpdateWindowText(1, 0, 15);
  EXPECT_EQ(g_messageState.bytesShown, 2);
  UpdateWindowText(1, 0, 15);  // the 7th tick
  EXPECT_EQ(g_messageState.bytesShown, 4);
  UpdateWindowText(8, 0, 120);  // a long frame reveals up to 7 characters
  EXPECT_EQ(g_messageState.bytesShown, 18);

  g_gameConfig[ConfigIndex::TextSpeed] = 3;
  DisplayMessage(ten);
  UpdateWindowText(3, 0, 45);
  EXPECT_EQ(g_messageState.bytesShown, 6);  // a character per tick
  g_gameConfig[ConfigIndex::TextSpeed] = 4;
  DisplayMessage(ten);
  UpdateWindowText(1, 0, 15);
  EXPECT_EQ(g_messageState.fullyShown, 1u);
  EXPECT_EQ(AreTextFadesPending(), 0);  // whole at once, no fade-ins

  // The script lock reads as speed 2.
  g_gameConfig[ConfigIndex::TextSpeed] = 4;
  g_scriptLock = 1;
  DisplayMessage(ten);
  UpdateWindowText(1, 0, 15);
  UpdateWindowText(1, 0, 15);
  EXPECT_EQ(g_messageState.bytesShown, 2);
  g_scriptLock = 0;
}

TEST_F(Reveal, PausesHoldTheirByteForTheirGameTime) {
  g_gameConfig[ConfigIndex::TextSpeed] = 3;
  DisplayMessage(Sj("あ") + "%T500" + Sj("い"));
  int frames = 0;
  while (g_messageState.bytesShown < 4 && frames < 200) {
    UpdateWindowText(1, 0, 15);
    ++frames;
  }
  // 500 ms at 15 ms a frame, plus the frames that start and end the pause.
  EXPECT_GE(frames * 15, 500);
  EXPECT_LE(frames * 15, 500 + 4 * 15);
}

TEST_F(Reveal, TimedRevealCountsCharactersAgainstBytes) {
  DisplayMessage(Sj("あいうえおかきくけこ"));
  g_messageState.timedReveal = 1;
  g_messageState.timedRevealMs = 1000;
  g_messageState.timedRevealStart = platform::NowMs();
  const int frames = FramesToShow(1, 15);
  // c = trunc(t / 1000 x 20 bytes) + 1 characters: all 10 once t reaches 450 ms.
  EXPECT_GE(frames * 15, 450);
  EXPECT_LE(frames * 15, 500);
}

TEST_F(Reveal, GlyphsLandOnTheirLinesAndTheNameInItsField) {
  g_gameConfig[ConfigIndex::TextSpeed] = 4;
  g_messageState.hasName = 1;
  std::strcpy(g_messageState.speakerName, "AB");
  DisplayMessage("%LC" + Sj("あい") + "\\n" + Sj("う"));
  UpdateWindowText(1, 0, 15);
  ASSERT_EQ(g_messageState.fullyShown, 1u);
  // Line 0 centred (48 pixels at 482), line 1 (24 pixels at 494) 35 pixels lower.
  EXPECT_GT(CoverageIn(482, 54, 530, 78), 255 * 20);
  EXPECT_EQ(CoverageIn(170, 54, 480, 78), 0);
  EXPECT_GT(CoverageIn(494, 89, 518, 113), 255 * 10);
  EXPECT_EQ(CoverageIn(170, 89, 492, 113), 0);
  // The name: a 16 x 32 cell from 24 + (18 - 2) x 8 = 152.
  EXPECT_GT(CoverageIn(152, 6, 184, 38), 255 * 10);
  EXPECT_EQ(CoverageIn(0, 6, 150, 38), 0);
  // The window picture went onto the screen at the clamped position.
  EXPECT_NE(GetPixel(1, 500, 578 + 100) & 0xFFFFFF, 0u);
  EXPECT_EQ(GetPixel(1, 500, 570) & 0xFFFFFF, 0u);
  // A redraw renders the same glyphs.
  std::vector<uint8_t> before(g_messageTextCoverage, g_messageTextCoverage + kMessageCoverageBytes);
  RedrawMessageText(0);
  EXPECT_EQ(g_messageFullRedraw, 1);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), g_messageTextCoverage));
}

TEST_F(Reveal, MessagesReleaseTheScriptUnlessTheyKeepTheirText) {
  g_gameConfig[ConfigIndex::TextSpeed] = 4;
  DisplayMessage("abc");
  UpdateWindowText(1, 0, 15);
  EXPECT_EQ(g_messageState.fullyShown, 1u);
  EXPECT_EQ(g_messageState.waiting, 1u);
  UpdateWindowText(1, 0, 15);  // one frame later
  EXPECT_EQ(g_messageState.waiting, 0u);
  EXPECT_EQ(g_messageState.waitClick, 1u);  // the text stays on screen

  // With fade-ins, the release comes one frame after the last of them has ended.
  g_gameConfig[ConfigIndex::TextSpeed] = 2;
  DisplayMessage("abc");
  g_autoMode.waitStarted = 0;  // as the message instruction leaves it
  int shown = 0;
  while ((!g_messageState.fullyShown || AreTextFadesPending()) && shown < 200) {
    UpdateWindowText(1, 0, 15);
    ++shown;
  }
  ASSERT_LT(shown, 200);
  EXPECT_EQ(g_messageState.waiting, 1u);
  UpdateWindowText(1, 0, 15);
  EXPECT_EQ(g_messageState.waiting, 0u);
  g_gameConfig[ConfigIndex::TextSpeed] = 4;

  DisplayMessage("abc%K");
  for (int f = 0; f < 5; ++f) UpdateWindowText(1, 0, 15);
  EXPECT_EQ(g_messageState.waiting, 1u);

  // A pause at the very end ends the message by itself once it has run.
  DisplayMessage("ab%T100");
  int frames = 0;
  while (g_messageState.waitClick && frames < 50) UpdateWindowText(1, 0, 15), ++frames;
  EXPECT_EQ(g_messageState.waitClick, 0u);
  EXPECT_GE(frames * 15, 100);
}

TEST_F(Reveal, FadeInsStepAndRetire) {
  g_gameConfig[ConfigIndex::TextSpeed] = 0;
  const RECT r{10, 10, 30, 40};
  ASSERT_EQ(AddTextFadeRect(0, &r, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(g_textFadeQueue.step[0], 16);
  AdvanceTextFades(3, 45);  // 3 ticks a step at speed 0
  EXPECT_EQ(g_textFadeQueue.step[0], 15);
  AdvanceTextFades(100, 1500);
  EXPECT_EQ(g_textFadeQueue.step[0], 1);
  EXPECT_EQ(AreTextFadesPending(), 1);
  DrawTextFades(2, 4, 3, g_messageTextCoverage);
  EXPECT_EQ(g_textFadeQueue.step[0], 0);
  EXPECT_EQ(AreTextFadesPending(), 0);

  const RECT outside{0, 200, 10, 210};
  EXPECT_EQ(AddTextFadeRect(0, &outside, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(AddTextFadeRect(0, &outside, 0, 0, 0, 0, 0, 0, 0, 1), 1);  // full-screen clip
  ASSERT_EQ(AddTextFadeRect(1, &r, 0, 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(AddTextFadeRect(1, &r, 1, 0, 0, 0, 0, 0, 0, 0), 1);  // immediate: everything shows next
  EXPECT_EQ(g_textFadeQueue.step[g_textFadeQueue.count - 1], 1);
  g_textFadeQueue.count = kTextFadeEntries;
  EXPECT_EQ(AddTextFadeRect(1, &r, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  g_textFadeQueue.count = 0;
}

TEST_F(Reveal, RubySpreadsOverWideBasesAndCentresOverNarrowOnes) {
  RECT out;
  DrawRubyText(48, &out, 3, 0, 100, 40, 3, 1.0, "abc", g_messageTextCoverage, 1024);
  EXPECT_EQ(out.left, 109);  // gap (48 - 12) / 4 = 9
  EXPECT_EQ(out.right, 100 + 8 + 27 + 4);
  EXPECT_EQ(out.top, 40);
  EXPECT_EQ(out.bottom, 48);
  DrawRubyText(12, &out, 3, 0, 100, 40, 3, 1.0, "abc", g_messageTextCoverage, 1024);
  EXPECT_EQ(out.left, 100);
  EXPECT_EQ(out.right, 112);
  DrawRubyText(12, &out, 3, 0, 1020, -5, 3, 1.0, "abc", g_messageTextCoverage, 1024);
  EXPECT_EQ(out.left, 1012);  // kept inside the coverage buffer
  EXPECT_EQ(out.top, 0);
  DrawRubyText(12, &out, 3, 0, 0, 0, 3, 1.0, "abcdef", g_messageTextCoverage, 20);
  EXPECT_EQ(out.right - out.left, 0);  // wider than the buffer: not drawn
}

TEST_F(Reveal, LinksAreFoundInsideTheirRectangleOnly) {
  g_linkRegions = {LinkRegion{5, RECT{10, 20, 30, 40}}, LinkRegion{6, RECT{10, 20, 50, 60}}};
  EXPECT_EQ(FindLinkAtPoint(10, 20), 5);
  EXPECT_EQ(FindLinkAtPoint(29, 39), 5);
  EXPECT_EQ(FindLinkAtPoint(30, 39), 6);  // right edge of the first: the second
  EXPECT_EQ(FindLinkAtPoint(50, 30), -1);
  EXPECT_EQ(FindLinkAtPoint(20, 60), -1);
  g_messageWindowFade.shown = 1;
  UpdateLinkCursor(15, 25);
  EXPECT_EQ(g_cursorShape, 1);
  g_messageState.hiddenByUser = 1;
  UpdateLinkCursor(15, 25);
  EXPECT_EQ(g_cursorShape, 0);
  g_messageState.hiddenByUser = 0;

  // A linked word in the window is drawn underlined and can be clicked at the window position.
  g_linkRegions.clear();
  g_gameConfig[ConfigIndex::TextSpeed] = 4;
  DisplayMessage("ab%TS007cd%TEe");
  UpdateWindowText(1, 0, 15);
  ASSERT_EQ(g_linkRegions.size(), 1u);
  EXPECT_EQ(FindLinkAtPoint(170 + 24 + 1, 578 + 54 + 1), 7);
  EXPECT_EQ(FindLinkAtPoint(170 + 1, 578 + 54 + 1), -1);
  EXPECT_EQ(FindGameLinkAtPoint(170 + 24 + 1, 578 + 54 + 1), 7);

  // Once the script hides the window (a timed wait), the word is gone from the screen: no hand, and
  // a click there is no link.
  g_gameConfig[ConfigIndex::FastEffects] = 1;
  HideMessageWindow(0);
  ASSERT_EQ(g_messageWindowFade.shown, 0u);
  UpdateLinkCursor(170 + 24 + 1, 578 + 54 + 1);
  EXPECT_EQ(g_cursorShape, 0);
  EXPECT_EQ(FindGameLinkAtPoint(170 + 24 + 1, 578 + 54 + 1), -1);
  g_gameConfig[ConfigIndex::FastEffects] = 0;
}

}  // namespace
