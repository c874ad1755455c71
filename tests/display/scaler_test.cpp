/*
 * Checks the geometry that places a 1024x768 game frame on an output of another size, and the
 * point conversions built on it. CreateDisplayScaler fills one global scaler with four quad
 * corners and a source rectangle, which the tests read through its result or g_displayScaler.
 * Cycling the mode must recompute that geometry, and the mouse and point mappings must agree with
 * it. Every test therefore creates a scaler before it maps or cycles.
 */
#include "display/scaler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct ScalerCase {
  StretchMode mode;
  int width, height;
  float left, top, right, bottom;  // the quad before the half-texel shift
  // The part of the 1024x768 game frame that is shown, right and bottom exclusive; only Zoom cuts
  // it.
  RECT source;
};

class ScalerTest : public testing::Test {
 protected:
  // The scaler is global, so it must not outlive a test. One test has already destroyed it by this
  // point, so a second destroy has to be harmless.
  void TearDown() override { DestroyDisplayScaler(); }
};

TEST_F(ScalerTest, QuadAndSourceForEveryModeAndSize) {
  // Zoom at 1280x720 scales by 1280 / 1024 = 1.25, so 720 / 1.25 = 576 game rows fit and (768 -
  // 576) / 2 = 96 are cut at top and bottom. Unscaled may start off the output: (720 - 768) / 2 =
  // -24.
  const ScalerCase cases[] = {
      {StretchMode::Full, 1280, 720, 0, 0, 1280, 720, {0, 0, 1024, 768}},
      {StretchMode::Pillarbox, 1280, 720, 160, 0, 1120, 720, {0, 0, 1024, 768}},
      {StretchMode::Zoom, 1280, 720, 0, 0, 1280, 720, {0, 96, 1024, 672}},
      {StretchMode::Unscaled, 1280, 720, 128, -24, 1152, 744, {0, 0, 1024, 768}},
      {StretchMode::Pillarbox, 1024, 1024, 0, 128, 1024, 896, {0, 0, 1024, 768}},
      {StretchMode::Zoom, 900, 1200, 0, 0, 900, 1200, {224, 0, 800, 768}},
      {StretchMode::Unscaled, 800, 600, -112, -84, 912, 684, {0, 0, 1024, 768}},
      {StretchMode::Full, 1024, 768, 0, 0, 1024, 768, {0, 0, 1024, 768}},
  };
  for (const ScalerCase& c : cases) {
    DisplayScaler* s = CreateDisplayScaler(int(c.mode), c.width, c.height);
    ASSERT_NE(s, nullptr);
    // Half a game pixel, measured against the output size: at 1280 wide dx is -0.4.
    const float dx = -0.5f * 1024 / c.width, dy = -0.5f * 768 / c.height;
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " " << c.width << "x" << c.height);
    EXPECT_FLOAT_EQ(s->vertices[0].x, c.left + dx);
    EXPECT_FLOAT_EQ(s->vertices[0].y, c.top + dy);
    EXPECT_FLOAT_EQ(s->vertices[1].x, c.right + dx);
    EXPECT_FLOAT_EQ(s->vertices[1].y, c.top + dy);
    EXPECT_FLOAT_EQ(s->vertices[2].x, c.right + dx);
    EXPECT_FLOAT_EQ(s->vertices[2].y, c.bottom + dy);
    EXPECT_FLOAT_EQ(s->vertices[3].x, c.left + dx);
    EXPECT_FLOAT_EQ(s->vertices[3].y, c.bottom + dy);
    EXPECT_EQ(s->vertices[2].z, 0.0f);
    EXPECT_EQ(s->sourceRect.left, c.source.left);
    EXPECT_EQ(s->sourceRect.top, c.source.top);
    EXPECT_EQ(s->sourceRect.right, c.source.right);
    EXPECT_EQ(s->sourceRect.bottom, c.source.bottom);
  }
}

TEST_F(ScalerTest, CycleStretchMode) {
  CreateDisplayScaler(int(StretchMode::Full), 800, 600);  // 4:3: Full and Unscaled only
  CycleStretchMode();
  EXPECT_EQ(g_displayScaler->mode, int(StretchMode::Unscaled));
  CycleStretchMode();
  EXPECT_EQ(g_displayScaler->mode, int(StretchMode::Full));
  CreateDisplayScaler(int(StretchMode::Zoom), 1024, 768);  // the game's own size: nothing changes
  CycleStretchMode();
  EXPECT_EQ(g_displayScaler->mode, int(StretchMode::Zoom));
  CreateDisplayScaler(int(StretchMode::Full), 1280, 720);
  // Starts from Full, so the fourth step has to wrap round to it.
  const StretchMode order[] = {StretchMode::Pillarbox, StretchMode::Zoom, StretchMode::Unscaled,
                               StretchMode::Full};
  for (StretchMode m : order) {
    CycleStretchMode();
    EXPECT_EQ(g_displayScaler->mode, int(m));
  }
  EXPECT_FLOAT_EQ(g_displayScaler->vertices[2].x, 1280 - 0.4f);  // recalculated after the change
}

TEST_F(ScalerTest, PointMappings) {
  CreateDisplayScaler(int(StretchMode::Full), 1024, 768);
  int x = 0, y = 0;
  ScreenToGame(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  x = 1023, y = 767;
  ScreenToGame(&x, &y);
  EXPECT_EQ(x, 1023);
  EXPECT_EQ(y, 767);

  CreateDisplayScaler(int(StretchMode::Pillarbox), 1280, 720);  // scale trunc(960) / 1024
  x = 10, y = 300;
  ScreenToGame(&x, &y);
  EXPECT_LT(x, 0);  // a point in the left bar
  x = 512, y = 384;
  GameToScreen(&x, &y);
  const ScalerVertex* v = g_displayScaler->vertices;
  // The picture starts at 160 - 0.4 = 159.6, and 159.6 + 480 = 639.6 is cut to 639.
  EXPECT_EQ(x, int(v[0].x + 512 * (960.0f / 1024)));
  EXPECT_EQ(y, int(v[0].y + 384 * (std::trunc(v[2].y - v[0].y) / 768)));

  CreateDisplayScaler(int(StretchMode::Zoom), 1280, 720);  // top and bottom cut: one scale, sx
  int p[2] = {640, 360};
  MapMouseToGame(p);
  EXPECT_NEAR(p[0], 512, 1);
  EXPECT_NEAR(p[1], 384, 1);
  GameToScreen(&p[0], &p[1]);
  // Whole-number coordinates drop fractions both ways, and one game pixel is 1.25 output pixels
  // here, hence the wider tolerance.
  EXPECT_NEAR(p[0], 640, 2);
  EXPECT_NEAR(p[1], 360, 2);

  CreateDisplayScaler(int(StretchMode::Zoom), 900, 1200);  // sides cut: one scale, sy, plus the cut
  x = 0, y = 0;
  ScreenToGame(&x, &y);
  // The output's left edge shows the first column kept: 1200 / 768 = 1.5625, 900 / 1.5625 = 576,
  // (1024 - 576) / 2 = 224.
  EXPECT_EQ(x, 224);
  EXPECT_EQ(y, 0);
}

TEST_F(ScalerTest, NoOutputAndNoScaler) {
  DisplayScaler* s = CreateDisplayScaler(int(StretchMode::Full), 0, 0);
  EXPECT_EQ(s->vertices[2].x, 0.0f);
  int x = 5, y = 5;
  ScreenToGame(&x, &y);
  EXPECT_EQ(x, -1);  // nothing shown: outside the game screen, no division by zero
  DestroyDisplayScaler();
  // With no scaler, mapping leaves the point as it was and a size change must not crash.
  int p[2] = {7, 8};
  MapMouseToGame(p);
  SetDisplayOutputSize(100, 100);
  EXPECT_EQ(p[0], 7);
}

}  // namespace
