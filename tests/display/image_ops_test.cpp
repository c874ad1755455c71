/*
 * Checks the filters, gradient, rotation and stretching that work on whole planes, in each of the
 * three display formats. A test makes its own planes, paints them, runs one operation and reads
 * pixels back in the display's format, so expected values are cut to the channel width before they
 * are compared. The return value is checked as well: 1 for work done, 0 for a missing plane or a
 * rectangle that is refused. The device is set up and released around each test.
 */
#include "display/image_ops.h"

#include <gtest/gtest.h>

#include <array>

#include "display_fixture.h"

namespace {

class ImageOpsTest : public DisplayDeviceTest {};

// 8-bit channel values as the filters see them at this depth.
int Eight(int v, int bits) { return (v >> (8 - bits)) << (8 - bits); }

TEST_P(ImageOpsTest, BlurOfAFlatPlaneStaysFlat) {
  // The samples include all four corners, where a filter's neighbours lie outside the plane and
  // must not darken the result.
  ASSERT_EQ(CreatePlane(40, 33, 17), 1);
  FillPlane(40, 0x00406080);
  const uint32_t flat = GetPixel(40, 0, 0);
  for (int level : {0, 2}) {
    ASSERT_EQ(BlurPlane(40, nullptr, level), 1);
    for (int y : {0, 8, 16})
      for (int x : {0, 16, 32}) ASSERT_EQ(GetPixel(40, x, y), flat);
  }
  ASSERT_EQ(SharpenPlane(40, nullptr, 1), 1);
  EXPECT_EQ(GetPixel(40, 32, 16), flat);
  EXPECT_EQ(BlurPlane(99, nullptr, 1), 0);
}

TEST_P(ImageOpsTest, BlurLevelZeroBlursOnlyAt32Bits) {
  ASSERT_EQ(CreatePlane(40, 9, 9), 1);
  FillPlane(40, 0);
  // One white pixel on black: (3, 3) touches it at a corner, so a 3 by 3 average there holds one
  // white in nine. At 16 bits level 0 still returns 1 but leaves that pixel black.
  SetPixel(40, 4, 4, Rgb(255, 255, 255));
  ASSERT_EQ(BlurPlane(40, nullptr, 0), 1);
  if (Wide())
    EXPECT_EQ(Red(GetPixel(40, 3, 3)), 28);  // 255 / 9, rounded
  else
    EXPECT_EQ(GetPixel(40, 3, 3), 0u);
}

TEST_P(ImageOpsTest, RotateByZeroAtScaleOneIsIdentity) {
  ASSERT_EQ(CreatePlane(40, 32, 16), 1);
  ASSERT_EQ(CreatePlane(41, 32, 16), 1);
  // Steps of 8 and 16 survive the cut to 5 bits, so every pixel has a colour of its own and any
  // shift would show.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) SetPixel(40, x, y, Rgb(x * 8, y * 16, 128));
  RECT all{0, 0, 32, 16};
  ASSERT_EQ(RotateScalePlane(&all, 41, 40, nullptr, nullptr, 0, 1.0, 0.0, 16, 8, 16, 8), 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(GetPixel(41, x, y), GetPixel(40, x, y)) << x << "," << y;
  // One column wider than the plane: the call is refused, not clipped.
  RECT outside{0, 0, 33, 16};
  EXPECT_EQ(RotateScalePlane(&outside, 41, 40, nullptr, nullptr, 0, 1.0, 0.0, 16, 8, 16, 8), 0);
}

TEST_P(ImageOpsTest, GreyscaleSepiaAndRamp) {
  ASSERT_EQ(CreatePlane(40, 4, 1), 1);
  const int rb = Wide() ? 8 : 5, gb = Wide() ? 8 : GetParam().greenBits;
  // Filters a single pixel and scales the channels back to 8 bits with the low bits zero: a full
  // 5-bit channel, 31, reads as 248.
  auto run = [&](int r, int g, int b, int mode) {
    SetPixel(40, 0, 0, Rgb(r, g, b));
    RECT rect{0, 0, 1, 1};
    EXPECT_EQ(ApplyGreyscaleFilter(40, &rect, mode), 1);
    uint32_t p = GetPixel(40, 0, 0);
    return std::array<int, 3>{Red(p) << (8 - rb), Green(p) << (8 - gb), Blue(p) << (8 - rb)};
  };
  using A = std::array<int, 3>;
  if (Wide()) {
    // White gives 254 because the float weights add up to just under 1 and the product is cut, not
    // rounded.
    EXPECT_EQ(run(255, 255, 255, 0), (A{254, 254, 254}));
    EXPECT_EQ(run(255, 255, 255, 1), (A{239, 199, 144}));
    // Mode 2 turns brightness into a colour ramp: black becomes blue, the middle greys pass
    // through green, and white ends near pure red.
    EXPECT_EQ(run(0, 0, 0, 2), (A{0, 0, 255}));
    EXPECT_EQ(run(97, 97, 97, 2), (A{0, 255, 127}));
    EXPECT_EQ(run(161, 161, 161, 2), (A{128, 255, 0}));
    EXPECT_EQ(run(255, 255, 255, 2), (A{255, 7, 0}));
  } else {
    // The filter sees 8-bit values with the low bits zero and writes back the top bits.
    const int w =
        int(double(0.3f) * Eight(255, rb) + double(0.59f) * Eight(255, gb) + double(0.11f) * Eight(255, rb));
    // At 5-6-5 white is seen as 248, 252, 248; the weighted sum is 250.36, cut to 250, and each
    // channel then stores it as 248.
    EXPECT_EQ(run(255, 255, 255, 0), (A{Eight(w, rb), Eight(w, gb), Eight(w, rb)}));
    EXPECT_EQ(run(0, 0, 0, 2), (A{0, 0, Eight(255, rb)}));
  }
  RECT nothing{5, 0, 9, 1};  // clamped to the plane: empty
  EXPECT_EQ(ApplyGreyscaleFilter(40, &nothing, 0), 0);
}

TEST_P(ImageOpsTest, GradientRows) {
  ASSERT_EQ(CreatePlane(40, 4, 24), 1);
  const uint32_t ten = 0x0A0A0A, twenty = 0x141414;
  RECT rising{0, 0, 4, 24};
  ASSERT_EQ(FillVerticalGradient(&ten, &rising, 40, &twenty), 1);
  const int bits = Wide() ? 8 : 5;
  // The step per row is a whole number: 10 / 24 gives 0, so the rising gradient stays at its first
  // colour.
  for (int y = 0; y < 24; ++y) ASSERT_EQ(Red(GetPixel(40, 2, y)), 10 >> (8 - bits)) << y;
  RECT falling{0, 0, 4, 4};
  ASSERT_EQ(FillVerticalGradient(&twenty, &falling, 40, &ten), 1);
  // The step rounds down, not towards zero: -10 / 4 = -2.5 becomes -3, hence 20, 17, 14, 11.
  const int rows[] = {20, 17, 14, 11};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Red(GetPixel(40, 0, y)), rows[y] >> (8 - bits));
  // A height of zero returns 0, but a bottom above the top returns 1.
  RECT none{0, 3, 4, 3}, negative{0, 5, 4, 3};
  EXPECT_EQ(FillVerticalGradient(&ten, &none, 40, &twenty), 0);
  EXPECT_EQ(FillVerticalGradient(&ten, &negative, 40, &twenty), 1);
}

TEST_P(ImageOpsTest, StretchRefusesBadRectanglesAndKeyedSmoothingDoesNotMix) {
  ASSERT_EQ(CreatePlane(40, 64, 64), 1);
  ASSERT_EQ(CreatePlane(41, 128, 128), 1);
  const RECT src{0, 0, 64, 64};
  // In turn: left of the plane, one column past its width of 128, zero width, and left and right
  // reversed.
  const RECT bad[] = {{-1, 0, 10, 10}, {0, 0, 129, 10}, {10, 10, 10, 20}, {20, 10, 10, 20}};
  for (const RECT& r : bad) EXPECT_EQ(StretchPlane(41, 40, &r, &src, nullptr, nullptr, 0), 0);
  // A sprite: key colour (the top-left) around a red square.
  const uint32_t key = Rgb(0, 255, 0), red = Rgb(255, 0, 0);
  FillPlane(40, 0x00FF00);
  for (int y = 16; y < 48; ++y)
    for (int x = 16; x < 48; ++x) SetPixel(40, x, y, red);
  platform::SetColourKey(PlaneSurface(40), key);
  FillPlane(41, 0);
  // Growing 64 to 100 puts many target pixels between source pixels, where smoothing would blend
  // the key with the red.
  const RECT dst{0, 0, 100, 100};
  ASSERT_EQ(StretchSurface(&src, PlaneSurface(41), PlaneSurface(40), &dst, nullptr, nullptr, 1, 1), 1);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      uint32_t p = GetPixel(41, x, y);
      // The target began black, so this also shows that key pixels are copied and not skipped.
      ASSERT_TRUE(p == key || p == red) << x << "," << y << " " << std::hex << p;
    }
}

TEST_P(ImageOpsTest, ShrinkToThumbnailSizeAndGrowBothWays) {
  ASSERT_EQ(CreatePlane(40, 1024, 768), 1);
  ASSERT_EQ(CreatePlane(41, 300, 300), 1);
  FillPlane(40, 0x00336699);
  const RECT whole{0, 0, 1024, 768}, small{0, 0, 120, 90}, wide{0, 0, 300, 50};
  ASSERT_EQ(StretchPlane(41, 40, &small, &whole, nullptr, nullptr, 1), 1);
  // The last pixel of the target is read, so a shrink that stops short of the corner would show.
  EXPECT_EQ(GetPixel(41, 119, 89), GetPixel(40, 0, 0));
  const RECT part{0, 0, 100, 100};
  ASSERT_EQ(StretchPlane(41, 40, &wide, &part, nullptr, nullptr, 0), 1);  // wider, lower: area
  EXPECT_EQ(GetPixel(41, 299, 49), GetPixel(40, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageOpsTest, testing::ValuesIn(kDisplayFormats), FormatName);

}  // namespace
