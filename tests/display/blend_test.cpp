#include "display/blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "display_fixture.h"

namespace {

class BlendTest : public DisplayDeviceTest {
 protected:
  void SetUp() override {
    DisplayDeviceTest::SetUp();
    ASSERT_EQ(CreatePlane(20, 64, 8), 1);
    ASSERT_EQ(CreatePlane(21, 64, 8), 1);
    ASSERT_EQ(CreatePlane(22, 64, 8), 1);
  }
  int Max(uint32_t mask, int shift) const {
    return int((mask & 0xFFFF'FFFF) >> shift) & (Wide() ? 0xFF : 0x3F);
  }
  int One(uint32_t p) { return Blue(p); }  // the channel the value tables look at
  // Blends one A pixel value with one B pixel value (blue channel units) and reads the blue result.
  int BlendBlue(int a, int b, uint16_t alpha, const uint8_t* mask, uint32_t flags) {
    uint32_t A = uint32_t(a) << g_pixelFormat.bLeftShift, B = uint32_t(b) << g_pixelFormat.bLeftShift;
    SetPixel(20, 0, 0, A);
    SetPixel(21, 0, 0, B);
    EXPECT_EQ(BlendPlanes(22, 20, 21, {0, 0}, {0, 0}, {0, 0}, {1, 1}, alpha, mask, flags), 1);
    return Blue(GetPixel(22, 0, 0));
  }
};

// The value table: white over black and the other worked figures, in 8-bit units at 32 bits and
// in 5-bit blue units at 16 bits.
TEST_P(BlendTest, WorkedValues) {
  const int top = Wide() ? 255 : 31;
  const uint8_t m255 = 255, m0 = 0, m1 = 1;
  EXPECT_EQ(BlendBlue(0, top, 255, nullptr, 0), top * 255 / 256);  // 254 at 8 bits, not 255
  EXPECT_EQ(BlendBlue(0, top, 300, nullptr, 0), top * 255 / 256);  // alpha above 255 is 255
  EXPECT_EQ(BlendBlue(7, top, 0, &m255, MaskAlpha), top);          // mask 255: exactly B
  EXPECT_EQ(BlendBlue(7, top, 0, &m0, MaskAlpha), 7);              // mask 0: exactly A
  EXPECT_EQ(BlendBlue(0, top, 0, &m1, MaskAlpha), top * 2 / 256);  // mask 1: alpha 2
  if (Wide()) {
    EXPECT_EQ(BlendBlue(0, 128, 0, &m1, MaskAlpha), 1);
  }
  if (Wide()) {
    EXPECT_EQ(BlendBlue(100, 200, 128, nullptr, Additive), 200);
    EXPECT_EQ(BlendBlue(200, 200, 128, nullptr, Additive), 255);
  } else {
    EXPECT_EQ(BlendBlue(10, 20, 128, nullptr, Additive), 20);
    EXPECT_EQ(BlendBlue(25, 20, 128, nullptr, Additive), 31);  // saturates at the channel's maximum
  }
}

TEST_P(BlendTest, ColourKeyKeepsAEvenWhenAdditive) {
  FillPlane(20, 0x00203040);
  FillPlane(21, 0x00FFFFFF);
  platform::SetColourKey(PlaneSurface(21), GetPixel(21, 0, 0));
  SetPixel(21, 3, 0, Rgb(0, 0, 0));  // one pixel that is not the key
  ASSERT_EQ(BlendPlanes(22, 20, 21, {0, 0}, {0, 0}, {0, 0}, {64, 8}, 200, nullptr, ColourKey | Additive), 1);
  EXPECT_EQ(GetPixel(22, 0, 0), GetPixel(20, 0, 0));
  EXPECT_EQ(GetPixel(22, 63, 7), GetPixel(20, 63, 7));
  EXPECT_EQ(GetPixel(22, 3, 0), GetPixel(20, 3, 0) | 0);  // black added changes nothing either
}

// Every flag combination over random pixels, masks, widths and offsets against the formula:
// the vector form and its tails must give exactly the scalar arithmetic.
TEST_P(BlendTest, MatchesReferenceFormulaForEveryFlag) {
  const int W = 61, H = 5;
  ASSERT_EQ(CreatePlane(30, W, H), 1);
  ASSERT_EQ(CreatePlane(31, W, H), 1);
  ASSERT_EQ(CreatePlane(32, W, H), 1);
  std::mt19937 rng(42);
  const uint32_t colourBits = Wide() ? 0xFFFFFF : (GetParam().greenBits == 6 ? 0xFFFF : 0x7FFF);
  const uint32_t masks[3] = {g_pixelFormat.bMask & colourBits, g_pixelFormat.gMask & colourBits,
                             g_pixelFormat.rMask & colourBits};
  const int shifts[3] = {g_pixelFormat.bLeftShift, g_pixelFormat.gLeftShift, g_pixelFormat.rLeftShift};
  std::vector<uint8_t> mask(size_t(W) * H);
  for (uint32_t flags = 0; flags < 8; ++flags)
    for (int round = 0; round < 6; ++round) {
      std::vector<uint32_t> A(W * H), B(W * H);
      for (int i = 0; i < W * H; ++i) {
        A[i] = rng() & colourBits;
        B[i] = rng() & colourBits;
        int kind = rng() % 4;  // runs of 0 and 255 reach the fast paths
        mask[i] = kind == 0 ? 0 : kind == 1 ? 255 : uint8_t(rng());
        if (round % 2) mask[i] = mask[i & ~15];
        SetPixel(30, i % W, i / W, A[i]);
        SetPixel(31, i % W, i / W, B[i]);
      }
      const uint32_t key = B[7];
      platform::SetColourKey(PlaneSurface(31), key);
      const int alpha = int(rng() % 256);
      const int x0 = int(rng() % 5), w = W - x0 - int(rng() % 5);
      const bool inPlace = round >= 3;
      const PlaneId dst = inPlace ? 30 : 32;
      ASSERT_EQ(BlendPlanes(dst, 30, 31, {x0, 1}, {x0, 1}, {x0, 1}, {w, H - 1}, uint16_t(alpha), mask.data(),
                            flags, mask.size()),
                1);
      for (int y = 1; y < H; ++y)
        for (int x = x0; x < x0 + w; ++x) {
          const int i = y * W + x;
          const int al = (flags & MaskAlpha) ? (mask[i] ? mask[i] + 1 : 0) : alpha;
          uint32_t expect = 0;
          for (int c = 0; c < 3; ++c) {
            int a = int((A[i] & masks[c]) >> shifts[c]), b = int((B[i] & masks[c]) >> shifts[c]);
            int top = int(masks[c] >> shifts[c]);
            int d = (flags & Additive) ? std::min(top, a + b * al / 256) : (a * (256 - al) + b * al) / 256;
            expect |= uint32_t(d) << shifts[c];
          }
          if ((flags & ColourKey) && B[i] == key) expect = A[i];
          ASSERT_EQ(GetPixel(dst, x, y), expect)
              << "flags " << flags << " round " << round << " at " << x << "," << y;
        }
    }
}

TEST_P(BlendTest, ClipsAgainstEveryPlane) {
  FillPlane(20, 0);
  FillPlane(21, 0xFFFFFF);
  for (int x = 0; x < 64; ++x) SetPixel(21, x, 0, uint32_t(x + 1) << g_pixelFormat.bLeftShift);
  FillPlane(22, 0);
  // posDst.x = −10, width 20: columns 10..19 of the sources land in columns 0..9.
  ASSERT_EQ(BlendPlanes(22, 20, 21, {-10, 0}, {0, 0}, {0, 0}, {20, 1}, 255, nullptr, Additive), 1);
  EXPECT_EQ(Blue(GetPixel(22, 0, 0)), 11 * 255 / 256);
  EXPECT_EQ(Blue(GetPixel(22, 9, 0)), 20 * 255 / 256);
  EXPECT_EQ(GetPixel(22, 10, 0), 0u);
  // Nothing left: done, nothing drawn.
  EXPECT_EQ(BlendPlanes(22, 20, 21, {-20, 0}, {0, 0}, {0, 0}, {20, 1}, 255, nullptr, 0), 1);
  EXPECT_EQ(BlendPlanes(22, 20, 21, {64, 0}, {0, 0}, {0, 0}, {20, 1}, 255, nullptr, 0), 1);
  EXPECT_EQ(GetPixel(22, 10, 0), 0u);
  // Sources outside their planes are cut as well (no read outside a plane).
  EXPECT_EQ(BlendPlanes(22, 20, 21, {0, 0}, {60, 6}, {-3, 0}, {64, 8}, 128, nullptr, 0), 1);
  // A mask too small for the area fails without drawing.
  std::vector<uint8_t> small(10, 255);
  FillPlane(22, 0);
  EXPECT_EQ(
      BlendPlanes(22, 20, 21, {0, 0}, {0, 0}, {0, 0}, {64, 8}, 0, small.data(), MaskAlpha, small.size()), 0);
  EXPECT_EQ(GetPixel(22, 0, 0), 0u);
}

// Sizes and offsets near the ends of the int range (script values) are cut like any other, without
// wrapping around: nothing is written outside the destination.
TEST_P(BlendTest, ExtremeSizesAndOffsetsStayInsideTheDestination) {
  ASSERT_EQ(CreatePlane(23, 16, 4), 1);
  FillPlane(20, 0);
  FillPlane(21, 0xFFFFFF);
  struct Case {
    POINT posDst, posA, posB;
    SIZE size;
    int drawnFrom, drawnTo;  // the columns of row 0 that are drawn
  };
  const Case cases[] = {
      {{4, 0}, {0, 0}, {0, 0}, {INT32_MAX, 1}, 4, 16},
      {{15, 0}, {0, 0}, {0, 0}, {INT32_MAX, INT32_MAX}, 15, 16},
      {{INT32_MIN, 0}, {0, 0}, {0, 0}, {INT32_MAX, 1}, 0, 0},
      {{-4, 0}, {INT32_MAX, 0}, {0, 0}, {8, 1}, 0, 0},
      {{0, 0}, {INT32_MIN, 0}, {0, 0}, {8, 1}, 0, 0},
      {{0, 0}, {0, 0}, {INT32_MAX - 2, 0}, {INT32_MAX, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    FillPlane(23, 0);
    EXPECT_EQ(BlendPlanes(23, 20, 21, c.posDst, c.posA, c.posB, c.size, 255, nullptr, Additive), 1)
        << c.posDst.x << " " << c.size.cx;
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(GetPixel(23, x, 0) != 0, x >= c.drawnFrom && x < c.drawnTo) << c.posDst.x << " column " << x;
    for (int y = 1; y < 4 && c.size.cy == 1; ++y)
      for (int x = 0; x < 16; ++x) EXPECT_EQ(GetPixel(23, x, y), 0u) << c.posDst.x << " row " << y;
  }
}

TEST_P(BlendTest, MissingPlaneOrBusySurfaceFails) {
  EXPECT_EQ(BlendPlanes(22, 20, 99, {0, 0}, {0, 0}, {0, 0}, {4, 4}, 128, nullptr, 0), 0);
  EXPECT_EQ(BlendPlanes(99, 20, 21, {0, 0}, {0, 0}, {0, 0}, {4, 4}, 128, nullptr, 0), 0);
  FillPlane(22, 0x123456);
  uint32_t before = GetPixel(22, 1, 1);
  void* p;
  int pitch;
  ASSERT_EQ(platform::LockSurface(PlaneSurface(21), &p, &pitch), platform::SurfaceResult::Ok);
  EXPECT_EQ(BlendPlanes(22, 20, 21, {0, 0}, {0, 0}, {0, 0}, {4, 4}, 128, nullptr, 0), 0);
  platform::UnlockSurface(PlaneSurface(21));
  EXPECT_EQ(GetPixel(22, 1, 1), before);
  EXPECT_FALSE(platform::IsSurfaceLocked(PlaneSurface(20)));  // what was locked was unlocked
}

TEST_P(BlendTest, CoverageMaskClipsAndPaintsTheTextColour) {
  FillPlane(20, 0);
  std::vector<uint8_t> mask(4 * 6, 0);
  for (int r = 0; r < 6; ++r) mask[r * 4 + 1] = uint8_t(r + 1);  // column 1 covered on every row
  mask[0] = 9;                                                   // row 0 column 0
  // y = −3 skips three mask rows; colour 8 is FF0000 (red).
  ASSERT_EQ(DrawCoverageMask(20, 8, 2, -3, 4, 6, 4, mask.data()), 1);
  EXPECT_EQ(GetPixel(20, 3, 0), Rgb(255, 0, 0));
  EXPECT_EQ(GetPixel(20, 2, 0), 0u);  // row 0's corner byte was skipped
  EXPECT_EQ(GetPixel(20, 3, 2), Rgb(255, 0, 0));
  EXPECT_EQ(GetPixel(20, 3, 3), 0u);
  EXPECT_EQ(DrawCoverageMask(20, 8, 64, 0, 4, 6, 4, mask.data()), 0);  // x at the surface width
  EXPECT_EQ(DrawCoverageMask(20, 48, 0, 0, 4, 6, 4, mask.data()), 0);  // no such colour
  // A mask reaching past the right and bottom edges is cut there.
  EXPECT_EQ(DrawCoverageMask(20, 0, 62, 6, 4, 6, 4, mask.data()), 1);
  EXPECT_EQ(GetPixel(20, 63, 6), Rgb(255, 255, 255));
}

TEST_P(BlendTest, BlitListClipsTargetsAndSources) {
  FillPlane(21, 0);
  for (int x = 0; x < 64; ++x) SetPixel(21, x, 0, uint32_t(x % 32) << g_pixelFormat.bLeftShift);
  FillPlane(20, 0xFFFFFF);
  const RECT src{0, 0, 64, 8};
  const RECT left{-5, 0, 59, 8};  // target x = −5: copies from 5 pixels further right
  const BlitEntry list[] = {{20, 21, &src, &left, 0}, {kEndOfBlitList, 0, nullptr, nullptr, 0}};
  BlitList(list);
  EXPECT_EQ(Blue(GetPixel(20, 0, 0)), 5);
  EXPECT_EQ(Blue(GetPixel(20, 58, 0)), 31);
  EXPECT_EQ(GetPixel(20, 59, 0), Rgb(255, 255, 255));
  // A target reaching past the far edge is cut at the edge, whatever the caller's far edge says.
  const RECT right{40, 0, 40, 8};
  const BlitEntry list2[] = {{20, 21, &src, &right, 0}, {kEndOfBlitList, 0, nullptr, nullptr, 0}};
  BlitList(list2);
  EXPECT_EQ(Blue(GetPixel(20, 40, 0)), 0);
  EXPECT_EQ(Blue(GetPixel(20, 63, 0)), 23);
  // Rectangles near the ends of the int range (script values) lie outside: nothing is copied.
  FillPlane(20, 0xFFFFFF);
  const RECT whole{0, 0, 64, 8}, fromMin{INT32_MIN, INT32_MIN, 64, 8},
      fromMax{INT32_MAX - 1, 0, INT32_MAX, 8};
  const RECT toMin{INT32_MIN, INT32_MIN, 64, 8}, toFar{5, 2, INT32_MAX, INT32_MAX},
      toMinFar{INT32_MIN, 0, INT32_MAX, 8};
  const RECT* pairs[][2] = {{&whole, &toMin},   {&fromMin, &whole},    {&fromMin, &toFar},
                            {&fromMax, &whole}, {&fromMax, &toMinFar}, {&whole, &toMinFar}};
  for (const auto& p : pairs) {
    const BlitEntry blit[] = {{20, 21, p[0], p[1], 0}, {kEndOfBlitList, 0, nullptr, nullptr, 0}};
    BlitList(blit);
    const BlitEntry stretch[] = {{20, 21, p[0], p[1], kStretchBlitColourKey},
                                 {kEndOfBlitList, 0, nullptr, nullptr, 0}};
    StretchBlitList(stretch);
  }
  for (int x = 0; x < 64; ++x) EXPECT_EQ(GetPixel(20, x, 0), Rgb(255, 255, 255)) << x;
}

TEST_P(BlendTest, MaskFadesAndRestoresOnce) {
  const int stride = 40;
  std::vector<uint8_t> buffer(stride * 3, 200);
  RECT r{4, 1, 36, 3};
  MaskRectBackup backup;
  ScaleMaskRectGradient(&r, &backup, 0, buffer.data(), stride, 0, 256);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(buffer[stride + 4 + i], 200 * (8 * i) >> 8) << i;
  EXPECT_EQ(buffer[0], 200);
  RestoreMaskRect(&backup);
  EXPECT_EQ(buffer, std::vector<uint8_t>(stride * 3, 200));
  RestoreMaskRect(&backup);  // a second restore does nothing
  ScaleMaskRectGradient(&r, &backup, 256, buffer.data(), stride, 1, 0);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(buffer[2 * stride + 4 + i], 200 * (8 * (31 - i)) >> 8) << i;
  RestoreMaskRect(&backup);
  ScaleMaskRect(&r, &backup, 128, buffer.data(), stride);
  EXPECT_EQ(buffer[stride + 4], 100);
  RestoreMaskRect(&backup);
  RECT empty{10, 1, 10, 3};  // no columns: nothing saved, nothing changed
  ScaleMaskRectGradient(&empty, &backup, 0, buffer.data(), stride, 0, 256);
  EXPECT_EQ(backup.savedBytes, nullptr);
  EXPECT_EQ(buffer, std::vector<uint8_t>(stride * 3, 200));
}

TEST_P(BlendTest, TranslucentRectAndInversion) {
  FillPlane(20, 0);
  RECT r{2, 2, 10, 6};
  EXPECT_EQ(DrawTranslucentRect(&r, 15, 20, 15, 0, 0), 1);  // alpha 255 of red 255
  EXPECT_EQ(Red(GetPixel(20, 2, 2)), Wide() ? 254 : 30);
  EXPECT_EQ(GetPixel(20, 1, 2), 0u);
  EXPECT_EQ(PlaneSurface(2005), nullptr);
  RECT all{-5, -5, 2000, 2000};
  FillPlane(20, 0);
  EXPECT_EQ(InvertPlaneRect(&all, 20), 1);
  EXPECT_EQ(all.right, 64);
  EXPECT_EQ(all.bottom, 8);
  EXPECT_EQ(all.left, 0);
  EXPECT_EQ(GetPixel(20, 63, 7), Wide() ? 0xFFFFFFFFu : 0xFFFFu);
}

TEST_P(BlendTest, ThumbnailIsBlueFirstAtAnEighthAndABit) {
  ASSERT_EQ(CreatePlane(1, 1024, 768), 1);
  FillPlane(1, 0x0000FF);  // red
  RECT top{0, 0, 1024, 384};
  platform::SurfaceRect blueHalf{0, 0, 1024, 384};
  platform::FillSurfaceRect(PlaneSurface(1), &blueHalf, Rgb(0, 0, 255));
  (void)top;
  uint8_t* planes = nullptr;
  ASSERT_EQ(CaptureScreenThumbnail(&planes), 1);
  const int n = 120 * 90;
  const int topBlue = Wide() ? 255 : 248;
  EXPECT_EQ(planes[0], topBlue);          // blue plane, top row: the blue half
  EXPECT_EQ(planes[2 * n], 0);            // red plane, top row
  EXPECT_EQ(planes[n - 1], 0);            // blue plane, bottom row
  EXPECT_EQ(planes[3 * n - 1], topBlue);  // red plane, bottom row: the red half
  std::free(planes);
}

INSTANTIATE_TEST_SUITE_P(Formats, BlendTest, testing::ValuesIn(kDisplayFormats), FormatName);

}  // namespace
