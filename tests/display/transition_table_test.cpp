// The table transitions 1..20 at sample pixels, in every pixel format.
#include <gtest/gtest.h>

#include "transition_fixture.h"

namespace {

using TableSweeps = TransitionTest;

struct Sample {
  int x, y;
  bool isNew;  // else the old picture
};

struct SweepCase {
  int type, step;
  std::vector<Sample> samples;
};

TEST_P(TableSweeps, NewPictureShowsWhereThePatternSays) {
  const SweepCase cases[] = {
      {1, 0, {{0, 0, false}, {500, 767, false}}},
      {1, 15, {{0, 14, true}, {0, 15, false}, {900, 16 * 47 + 14, true}, {900, 767, false}}},
      {2, 3, {{0, 767, true}, {0, 765, true}, {0, 764, false}, {0, 751, true}, {0, 748, false}}},
      {3, 5, {{4, 0, true}, {5, 0, false}, {16 * 63 + 4, 767, true}, {1023, 767, false}}},
      {4, 5, {{1023, 0, true}, {1019, 0, true}, {1018, 0, false}, {1007, 3, true}, {1002, 3, false}}},
      {5, 0, {{0, 0, false}, {512, 384, false}}},
      {5, 16, {{0, 0, true}, {1023, 767, true}}},
      {7,
       2,
       {{0, 0, true},
        {0, 1, false},
        {0, 2, true},
        {0, 4, false},
        {0, 767, true},
        {0, 765, true},
        {0, 766, false},
        {0, 763, false}}},
      // Stipple phase 1 (steps 3, 4): every 4th pixel of rows 0 mod 4 from 0 and of rows 2 mod 4 from 2.
      {8, 3, {{0, 0, true}, {4, 0, true}, {1, 0, false}, {0, 1, false}, {2, 2, true}, {0, 2, false}}},
      // Phase 7: rows 1 and 3 mod 4 start at pixel 1.
      {8, 16, {{0, 0, true}, {0, 1, false}, {1, 1, true}, {0, 3, false}, {1023, 3, true}}},
      {9,
       15,
       {{0, 5, true},
        {9, 5, true},
        {10, 5, false},
        {11, 5, true},
        {25, 5, true},
        {26, 5, false},
        {1019, 5, true},
        {1023, 5, true}}},
      {10, 0, {{0, 0, false}, {1023, 767, false}}},
      {10,
       64,
       {{0, 0, false},
        {0, 191, false},
        {0, 192, true},
        {767, 0, true},
        {768, 0, false},
        {300, 500, true},
        {255, 500, false},
        {1023, 575, true},
        {1023, 767, false}}},
      {10, 128, {{0, 0, true}, {1023, 0, true}, {0, 767, true}, {1023, 767, true}}},
      {11,
       3,
       {{0, 2, true},
        {0, 3, false},
        {0, 17, true},
        {0, 18, false},
        {0, 32, true},
        {0, 33, false},
        {0, 48, false}}},
      {12, 1, {{0, 767, true}, {0, 766, false}, {0, 751, false}}},
      {13, 2, {{0, 0, true}, {1, 0, true}, {2, 0, false}, {16, 0, true}, {17, 0, false}, {32, 0, false}}},
      {14, 2, {{1023, 0, true}, {1022, 0, true}, {1021, 0, false}, {1007, 0, true}, {1006, 0, false}}},
      // Even tiles fill from their bottom first, the odd ones from their top after step 48.
      {15, 48, {{0, 0, true}, {63, 47, true}, {64, 0, false}, {64, 47, false}, {128, 0, true}}},
      {15, 49, {{64, 0, true}, {64, 1, false}, {0, 48, true}, {0, 49, false}}},
      {15, 10, {{0, 37, false}, {0, 38, true}, {0, 47, true}}},
      {16,
       3,
       {{0, 0, true},
        {4, 0, true},
        {6, 0, false},
        {1, 0, false},
        {1023, 0, true},
        {1019, 0, true},
        {1017, 0, false}}},
      {17, 300, {{0, 299, true}, {0, 300, true}}},
      {18, 300, {{0, 767, true}, {0, 468, true}, {0, 400, false}}},
      {19, 100, {{99, 0, true}, {100, 0, true}, {200, 0, false}}},
      {20, 100, {{1023, 0, true}, {924, 0, true}, {900, 0, false}}},
  };
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " step " << c.step);
    FillPlane(1, 0x0000FF);
    ASSERT_EQ(g_tableTransitions[c.type](1, kNewPage, kOldPage, c.step), 1);
    for (const Sample& s : c.samples) {
      EXPECT_EQ(IsNew(1, s.x, s.y), s.isNew) << s.x << "," << s.y;
      EXPECT_EQ(IsOld(1, s.x, s.y), !s.isNew) << s.x << "," << s.y;
    }
  }
}

// The soft edges and the tile dissolve blend through BlendPlanes: new x (256 - a)/256 + old x a/256.
using TableBlends = TransitionTest32;

TEST_P(TableBlends, SoftEdgesBlend) {
  FillPlane(kOldPage, 0x00000000);
  FillPlane(kNewPage, 0x00C8C8C8);
  auto blue = [](int x, int y) { return Blue(Px(1, x, y)); };
  // Type 17 at 760: rows 760..767 weigh the old picture by 0, 20, ..., 140.
  TransitionSoftSweepDown(1, kNewPage, kOldPage, 760);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(blue(10, 760 + i), 200 * (256 - 20 * i) >> 8) << i;
  // Type 6 at 0: tile (11, 15) holds a 26 x 26 square at 104/256 new, tile (0, 0) nothing.
  TransitionTileDissolve(1, kNewPage, kOldPage, 0);
  EXPECT_EQ(blue(15 * 64, 11 * 64), 200 * 104 >> 8);
  EXPECT_EQ(blue(15 * 64 + 25, 11 * 64 + 25), 200 * 104 >> 8);
  EXPECT_EQ(blue(15 * 64 + 26, 11 * 64), 0);
  EXPECT_EQ(blue(0, 0), 0);
  // Type 19: column p + i weighs the old picture by 20 i.
  TransitionSoftSweepRight(1, kNewPage, kOldPage, 100);
  EXPECT_EQ(blue(100, 5), 200);
  EXPECT_EQ(blue(105, 5), 200 * (256 - 100) >> 8);
  EXPECT_EQ(blue(112, 5), 0);
}

// A missing old picture leaves the output's own content under the pattern; a missing new one draws nothing.
TEST_P(TableSweeps, MissingPlanes) {
  FreePlane(kOldPage);
  FillPlane(1, 0x0000FF);
  EXPECT_EQ(TransitionBlindsDown(1, kNewPage, kOldPage, 4), 1);
  EXPECT_TRUE(IsNew(1, 0, 3));
  EXPECT_EQ(Px(1, 0, 4), outColour & 0xFFFFFF);
  FreePlane(kNewPage);
  for (int type = 1; type <= 20; ++type) {
    FillPlane(1, 0x0000FF);
    g_tableTransitions[type](1, kNewPage, kOldPage, 8);
    EXPECT_EQ(Px(1, 512, 380), outColour & 0xFFFFFF) << type;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, TableSweeps, testing::ValuesIn(kDisplayFormats), FormatName);
INSTANTIATE_TEST_SUITE_P(X8R8G8B8, TableBlends, testing::Values(kDisplayFormats[0]), FormatName);

}  // namespace
