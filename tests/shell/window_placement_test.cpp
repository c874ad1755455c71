/*
 * Checks where a framed window goes when its stored position or size does not suit the monitors.
 * Each case gives PlaceFramedWindow the work areas, a preferred one, the stored values and the
 * frame. The position is the frame's outer corner, while the size is the client's.
 */
#include "shell/window_placement.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using platform::Rect;

// A frame of 1 pixel on the sides and the bottom and a 20-pixel title bar, as openbox draws it.
constexpr Rect kFrame{-1, -20, 1025, 769};
constexpr Rect kNoFrame{0, 0, 1024, 768};

// The position is 64 bits wide, so adding a window's width to INT_MAX does not overflow. The frame
// is given for a 1024 x 768 client.
struct Case {
  const char* what;
  std::vector<Rect> areas;
  int preferred;
  int64_t x, y;
  int width, height;
  Rect frame;
  FramedPlacement want;
};

TEST(WindowPlacement, TheWholeWindowLandsOnAWorkArea) {
  const Rect hd{0, 0, 1920, 1040}, laptop{0, 0, 1366, 740}, right{1920, 0, 3200, 1024};
  // With kFrame the whole window is 1026 x 789, so the right edge allows x = 1920 - 1026 = 894 and
  // the bottom y = 1040 - 789 = 251. Shrinking keeps 4 : 3: the laptop leaves 740 - 21 = 719 rows,
  // which gives 958 x 718.
  const Case cases[] = {
      {"inside is kept", {hd}, 0, 100, 50, 1024, 768, kFrame, {100, 50, 1024, 768}},
      {"fresh settings on a small screen: moved up, shrunk to fit",
       {laptop},
       0,
       171,
       0,
       1024,
       768,
       kFrame,
       {171, 0, 958, 718}},
      {"across the right edge: pulled back in", {hd}, 0, 1500, 100, 1024, 768, kFrame, {894, 100, 1024, 768}},
      {"below the bottom: pulled up", {hd}, 0, 10, 900, 1024, 768, kFrame, {10, 251, 1024, 768}},
      {"off every monitor: centred on the chosen one",
       {hd, right},
       1,
       -5000,
       -5000,
       1024,
       768,
       kFrame,
       {2047, 117, 1024, 768}},
      {"chosen monitor past the list: the first",
       {hd},
       7,
       99999,
       99999,
       1024,
       768,
       kNoFrame,
       {448, 136, 1024, 768}},
      {"mostly on the second monitor: stays there",
       {hd, right},
       0,
       1800,
       100,
       1024,
       768,
       kFrame,
       {1920, 100, 1024, 768}},
      {"the largest number a file can hold",
       {hd},
       0,
       INT_MAX,
       INT_MAX,
       1024,
       768,
       kFrame,
       {447, 125, 1024, 768}},
      {"a huge stored size is shrunk", {hd}, 0, 0, 0, 16384, 16384, kFrame, {0, 0, 1358, 1018}},
      {"no monitors known: as stored", {}, 0, 30, 40, 1024, 768, kFrame, {30, 40, 1024, 768}},
  };
  for (const Case& c : cases) {
    Rect frame = c.frame;
    // Moves the right and bottom edges to the case's client size; the border widths stay the same.
    frame.right = frame.right - 1024 + c.width;
    frame.bottom = frame.bottom - 768 + c.height;
    FramedPlacement p = PlaceFramedWindow(c.areas, c.preferred, c.x, c.y, c.width, c.height, frame);
    EXPECT_EQ(p.x, c.want.x) << c.what;
    EXPECT_EQ(p.y, c.want.y) << c.what;
    EXPECT_EQ(p.clientWidth, c.want.clientWidth) << c.what;
    EXPECT_EQ(p.clientHeight, c.want.clientHeight) << c.what;
    if (!c.areas.empty()) {
      // Frame and client lie on one work area.
      const int outerW = p.clientWidth + (c.frame.right - c.frame.left - 1024);
      const int outerH = p.clientHeight + (c.frame.bottom - c.frame.top - 768);
      // One area must hold the whole window; lying across two does not count.
      bool on = false;
      for (const Rect& a : c.areas)
        on = on || (p.x >= a.left && p.y >= a.top && p.x + outerW <= a.right && p.y + outerH <= a.bottom);
      EXPECT_TRUE(on) << c.what;
    }
  }
}

}  // namespace
