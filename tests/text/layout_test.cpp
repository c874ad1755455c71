#include "text/layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text.h"
#include "shell/config.h"
#include "text/message.h"

namespace {

std::string Sj(const char* utf8) { return platform::Utf8ToCp932(utf8); }
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class Layout : public testing::Test {
 protected:
  void SetUp() override {
    g_gameConfig[ConfigIndex::UseCustomFont] = 1;
    std::strcpy(g_gameConfig.fontFace, Sj("ＭＳ ゴシック").c_str());
  }
  void TearDown() override {
    g_gameConfig[ConfigIndex::UseCustomFont] = 0;
    g_gameConfig.fontFace[0] = 0;
  }
  // Prepares and lays out a message as the message instruction does.
  static void Message(const std::string& raw) {
    g_messageState = {};
    g_messageState.fontPercent = 100;
    g_messageState.codesOnly = 1;
    g_messageState.pendingMovePos = -1;
    std::strncpy(g_messageText, raw.c_str(), kMessageBytes - 1);
    ParseRubyMarkup(g_messageText, 0);
    PrepareMessageText(0, g_messageText, 0, 0);
    ApplyKinsokuBreaks(g_messageText);
    LayoutMessageLines();
  }
  static int LineOf(int byte) { return LayoutLine(g_messageState.byteLayout[byte]); }
  static int Width(int line) {
    int w = 0, h = 0;
    MeasureLine(g_messageText, line, &w, &h, g_messageState.byteLayout);
    return w;
  }
};

TEST_F(Layout, FullLinesAndTheLastCharacter) {
  const std::string a = Sj("あ");
  Message(Repeat(a, 28));  // exactly 672 pixels
  EXPECT_EQ(LineOf(55), 0);
  EXPECT_EQ(Width(0), 672);
  Message(Repeat(a, 29));
  EXPECT_EQ(LineOf(55), 0);
  EXPECT_EQ(LineOf(56), 1);
  EXPECT_EQ(Width(1), 24);
  // Passing 672 moves the character down, unless it is the text's last, which stays and overhangs.
  Message(Repeat(a, 27) + "x" + a + "y");
  EXPECT_EQ(LineOf(55), 1);
  Message(Repeat(a, 27) + "x" + a);
  EXPECT_EQ(LineOf(55), 0);
  EXPECT_EQ(Width(0), 684);
  EXPECT_EQ(LayoutPercent(g_messageState.byteLayout[0]), 100);
  EXPECT_EQ(LayoutLineHeight(g_messageState.byteLayout[0]), 24);
}

TEST_F(Layout, BreakPairsAndEmptyLines) {
  Message("a\\n\\nb");
  EXPECT_EQ(LineOf(0), 0);
  EXPECT_EQ(LineOf(5), 1);                      // an empty line takes no line
  EXPECT_EQ(g_messageState.byteLayout[1], 0u);  // the pair: percent 0, line 0
  int w, h;
  EXPECT_EQ(MeasureLine(g_messageText, 0, &w, &h, g_messageState.byteLayout), 3);  // pairs count, add nothing
  EXPECT_EQ(w, 12);
  EXPECT_EQ(h, 24);
  EXPECT_EQ(MeasureLine(g_messageText, 1, &w, &h, g_messageState.byteLayout), 3);  // the second pair and "b"
  EXPECT_EQ(LineWidthBefore(1, 1), 12);  // "b": the pair before it on its line takes no room
  // A single-byte character alone on the last line is laid out like any other.
  Message(Sj("あ") + "\\nA");
  EXPECT_EQ(LineOf(4), 1);
  EXPECT_EQ(LayoutPercent(g_messageState.byteLayout[4]), 100);
  EXPECT_EQ(LineWidthBefore(0, 1), 12);
  EXPECT_EQ(LineWidthBefore(0, 2), 24);
  EXPECT_EQ(LineWidthBefore(1, 1), 12);
  // A text ending in an opening bracket at the line end.
  Message(Repeat(Sj("あ"), 27) + Sj("「"));
  EXPECT_EQ(LineOf(56), 1);
  EXPECT_EQ(Width(0), 648);
}

TEST_F(Layout, MixedSizesShareTheLineBaseline) {
  Message("A%050B%XEC");
  const uint32_t* words = g_messageState.byteLayout;
  EXPECT_EQ(LayoutPercent(words[1]), 50);
  EXPECT_EQ(LayoutLineHeight(words[1]), 24);
  TextMetricsRecord big, small;
  MeasureFontMetrics(12, 24, GetMessageFaceName(), &big);
  MeasureFontMetrics(6, 12, GetMessageFaceName(), &small);
  EXPECT_EQ(big.height, 24);
  EXPECT_EQ(LayoutOffset(words[0]), 0);
  EXPECT_EQ(LayoutOffset(words[1]), 24 - 12 + small.descent - big.descent);
  EXPECT_EQ(Width(0), 12 + 6 + 12);
  // Laying out again gives the same words.
  uint32_t before[3] = {words[0], words[1], words[2]};
  LayoutMessageLines();
  EXPECT_EQ(std::memcmp(before, words, sizeof before), 0);
}

TEST_F(Layout, ALargeCharacterThatMovesDownDoesNotHeightenTheLineItLeft) {
  Message(Repeat(Sj("あ"), 27) + "%200" + Sj("い") + "%XE" + Sj("う"));
  EXPECT_EQ(LineOf(54), 1);
  EXPECT_EQ(LayoutLineHeight(g_messageState.byteLayout[0]), 24);
  EXPECT_EQ(LayoutLineHeight(g_messageState.byteLayout[54]), 48);
}

TEST_F(Layout, AppendedTextLeavesTheShownTextItsSizeAndEffect) {
  // Shown: "AB" large with an effect, "cd" plain; the append adds "ef" in the size the message
  // ended in, as instruction 0xb6 prepares it.
  Message("%XS48%AS04AB%XE%AEcd");
  const size_t shown = std::strlen(g_messageText);
  std::strcat(g_messageText, "e%050f");
  ParseRubyMarkup(g_messageText, 1);
  PrepareMessageText(0, g_messageText, 1, int(shown));
  ApplyKinsokuBreaks(g_messageText);
  LayoutMessageLines();
  ASSERT_STREQ(g_messageText, "ABcdef");
  const uint32_t* words = g_messageState.byteLayout;
  const int percents[6] = {199, 199, 100, 100, 100, 50}, effects[6] = {5, 5, 0, 0, 0, 0};
  for (int b = 0; b < 6; ++b) {
    EXPECT_EQ(LayoutPercent(words[b]), percents[b]) << b;
    EXPECT_EQ(g_messageState.byteEffect[b], effects[b]) << b;
  }
  EXPECT_EQ(LayoutLineHeight(words[2]), 47);
}

TEST(LayoutMetrics, BytesPerLineAndNovelTop) {
  struct Case {
    int percent, bytes;
  } cases[] = {{100, 56}, {50, 112}, {200, 28}, {0, 1344}, {4, 1344}, {99, 58}};
  for (const Case& c : cases) EXPECT_EQ(GetBytesPerLine(c.percent), c.bytes) << c.percent;
  const int lines[2] = {2, 1}, percents[2] = {100, 50};
  EXPECT_EQ(ComputeNovelTextTop(lines, percents, 2, 5), 36 + 2 * 35 + 1 * 23 + 2 * 35);
}

}  // namespace
