// The scroll bar's position arithmetic with 0, 1 and many rows, and its thumb painted with GDI's
// rectangle rule.
#include "screens/scroll_bar.h"

#include <gtest/gtest.h>

#include "tests/display/display_fixture.h"

namespace {

ScrollBar Bar(int visible, int total, int top) {
  ScrollBar b{};
  InitScrollBar(&b, RECT{10, 100, 20, 500}, visible, total);
  b.topRow = top;
  return b;
}

TEST(ScrollBar, PositionFromY) {
  struct Case {
    int visible, total, top, y, force, expected;
  } cases[] = {
      {19, 0, 0, 300, 1, 0},      // no rows: no unit to divide by
      {19, 1, 0, 300, 1, 0},      // a list shorter than the window
      {19, 100, 0, 50, 1, 0},     // above the track
      {19, 100, 0, 900, 1, 81},   // below it: the last top row
      {19, 100, 0, 300, 1, 50},   // 4 pixels a row
      {19, 100, 40, 270, 0, 40},  // on the thumb (260..336) without force: unchanged
      {19, 100, 40, 300, 0, 40}, {19, 100, 40, 300, 1, 50},  // dragging: the thumb does not count
      {19, 100, 40, 180, 0, 20},                             // the track above the thumb jumps
  };
  for (const Case& c : cases) {
    const ScrollBar b = Bar(c.visible, c.total, c.top);
    EXPECT_EQ(GetScrollBarPosition(&b, c.y, c.force), c.expected) << c.total << " " << c.y;
  }
}

class ScrollBarPaint : public DisplayDeviceTest {};

TEST_P(ScrollBarPaint, ThumbOnlyForLongLists) {
  ASSERT_EQ(CreatePlane(900, 64, 600), 1);
  FillPlane(900, 0xFFFFFF);
  ScrollBar shortList = Bar(19, 19, 0);
  PaintScrollBar(&shortList, 900, 0);
  EXPECT_EQ(GetPixel(900, 12, 110) & 0xFFFFFF, 0xFFFFFFu);

  // 3 rows shown of 7 over 400 pixels: unit 57.14, thumb at 100 + 114 = 214, 171 high.
  ScrollBar b = Bar(3, 7, 2);
  PaintScrollBar(&b, 900, 0);
  EXPECT_EQ(GetPixel(900, 10, 214) & 0xFFFFFF, 0x808080u);  // grey pen
  EXPECT_EQ(GetPixel(900, 15, 300) & 0xFFFFFF, 0u);         // black brush
  EXPECT_EQ(GetPixel(900, 20, 300) & 0xFFFFFF, 0xFFFFFFu);  // right edge excluded
  EXPECT_EQ(GetPixel(900, 15, 384) & 0xFFFFFF, 0x808080u);  // last row of the thumb
  EXPECT_EQ(GetPixel(900, 15, 385) & 0xFFFFFF, 0xFFFFFFu);
  PaintScrollBar(&b, 900, 1);  // dragged: black pen, grey brush
  EXPECT_EQ(GetPixel(900, 10, 214) & 0xFFFFFF, 0u);
  EXPECT_EQ(GetPixel(900, 15, 300) & 0xFFFFFF, 0x808080u);
  b.hidden = 1;
  FillPlane(900, 0xFFFFFF);
  PaintScrollBar(&b, 900, 0);
  EXPECT_EQ(GetPixel(900, 15, 300) & 0xFFFFFF, 0xFFFFFFu);
  FreePlane(900);
}

INSTANTIATE_TEST_SUITE_P(Formats, ScrollBarPaint, testing::Values(kDisplayFormats[0]), FormatName);

}  // namespace
