/*
 * Checks the surface calls on small surfaces whose pixels encode their own position, so a wrong
 * copy shows where its pixels came from. The tests fill a surface through a lock, run a blit or
 * fill on it, then read single pixels back through another lock. They cover rectangle bounds,
 * overlapping copies within one surface, colour keys, and the results for locked and lost
 * surfaces. No lock may still be held when a pixel is read back, because the read takes a lock of
 * its own.
 */
#include "platform/surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using platform::SurfaceRect;
using platform::SurfaceResult;

struct Owned {
  platform::Surface* s;
  explicit Owned(int w, int h, const platform::SurfaceFormat& f = platform::kFormatX8R8G8B8)
      : s(platform::CreateSurface(w, h, f)) {}
  ~Owned() { platform::ReleaseSurface(s); }
  // Takes the writing lock, so the surface must be neither locked nor lost. 16-bit pixels come
  // back widened, which lets one expected value serve both formats.
  uint32_t At(int x, int y) {
    void* p;
    int pitch;
    EXPECT_EQ(platform::LockSurface(s, &p, &pitch), SurfaceResult::Ok);
    const uint8_t* row = static_cast<uint8_t*>(p) + size_t(y) * pitch;
    uint32_t v = platform::SurfaceFormatOf(s).bitsPerPixel == 32 ? reinterpret_cast<const uint32_t*>(row)[x]
                                                                 : reinterpret_cast<const uint16_t*>(row)[x];
    platform::UnlockSurface(s);
    return v;
  }
  // Values stay distinct while the width is at most 100. The largest used here, 715 at (15, 7) of
  // a 16 by 8 surface, also fits a 16-bit pixel.
  void Number() {  // every pixel a value of its own: y * 100 + x
    void* p;
    int pitch;
    ASSERT_EQ(platform::LockSurface(s, &p, &pitch), SurfaceResult::Ok);
    for (int y = 0; y < platform::SurfaceHeight(s); ++y)
      for (int x = 0; x < platform::SurfaceWidth(s); ++x) {
        uint8_t* row = static_cast<uint8_t*>(p) + size_t(y) * pitch;
        if (platform::SurfaceFormatOf(s).bitsPerPixel == 32)
          reinterpret_cast<uint32_t*>(row)[x] = uint32_t(y * 100 + x);
        else
          reinterpret_cast<uint16_t*>(row)[x] = uint16_t(y * 100 + x);
      }
    platform::UnlockSurface(s);
  }
};

TEST(Surface, BlitRefusesBadRectangles) {
  Owned a(16, 8), b(16, 8);
  a.Number();
  struct Case {
    SurfaceRect src;
    int x, y;
    SurfaceResult expect;
  } cases[] = {
      {{0, 0, 16, 8}, 0, 0, SurfaceResult::Ok},
      {{4, 2, 4, 6}, 0, 0, SurfaceResult::InvalidRect},   // empty
      {{6, 2, 4, 6}, 0, 0, SurfaceResult::InvalidRect},   // inverted
      {{-1, 0, 4, 4}, 0, 0, SurfaceResult::InvalidRect},  // source outside
      {{0, 0, 17, 4}, 0, 0, SurfaceResult::InvalidRect},  // source past the edge
      {{0, 0, 4, 4}, 13, 0, SurfaceResult::InvalidRect},  // target past the right edge
      {{0, 0, 4, 4}, 0, -1, SurfaceResult::InvalidRect},  // target above the top
      {{0, 0, 4, 4}, 12, 4, SurfaceResult::Ok},           // exactly in the corner
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::BlitFast(b.s, c.x, c.y, a.s, &c.src, false), c.expect)
        << c.src.left << "," << c.src.top << "," << c.src.right << "," << c.src.bottom << " to " << c.x << ","
        << c.y;
  }
  // The last case puts source pixel (3, 3), value 303, here; the first case had left 715, so 303
  // shows that the later copy ran.
  EXPECT_EQ(b.At(15, 7), 303u);
  EXPECT_EQ(platform::FillSurfaceRect(b.s, &cases[1].src, 0), SurfaceResult::InvalidRect);
  SurfaceRect outside{10, 0, 17, 1};
  EXPECT_EQ(platform::FillSurfaceRect(b.s, &outside, 0), SurfaceResult::InvalidRect);
}

TEST(Surface, SelfBlitsWithOverlapCopyTheOriginal) {
  for (bool keyed : {false, true})
    for (int dx : {-3, 0, 3})
      for (int dy : {-2, 0, 2}) {
        // Made anew for each shift, since the copy overwrites its own source. The 9 by 4 block
        // stays inside at every shift: at 3, 2 it ends at column 15 and row 8.
        Owned s(16, 8, platform::kFormatR5G6B5);
        s.Number();
        // Numbered pixels reach only 715, so the keyed copy must give the same result as the plain
        // one.
        platform::SetColourKey(s.s, 0xFFFF);  // no pixel has it
        SurfaceRect src{3, 2, 12, 6};
        ASSERT_EQ(platform::BlitFast(s.s, 3 + dx, 2 + dy, s.s, &src, keyed), SurfaceResult::Ok);
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 9; ++x)
            ASSERT_EQ(s.At(3 + dx + x, 2 + dy + y), uint32_t((2 + y) * 100 + 3 + x))
                << "keyed " << keyed << " shift " << dx << "," << dy;
      }
}

TEST(Surface, ColourKeyLeavesKeyPixelsOut) {
  Owned a(4, 1), b(4, 1);
  a.Number();
  platform::FillSurfaceRect(b.s, nullptr, 0xABCDEF);
  // Matches only the pixel at x = 2, so the fill colour must survive there and nowhere else.
  platform::SetColourKey(a.s, 2);
  ASSERT_EQ(platform::BlitFast(b.s, 0, 0, a.s, nullptr, true), SurfaceResult::Ok);
  EXPECT_EQ(b.At(1, 0), 1u);
  EXPECT_EQ(b.At(2, 0), 0xABCDEFu);
  EXPECT_EQ(b.At(3, 0), 3u);
}

TEST(Surface, LocksNeverWaitAndLossRefusesEverything) {
  Owned a(4, 4), b(4, 4);
  void* p;
  int pitch;
  ASSERT_EQ(platform::LockSurface(a.s, &p, &pitch), SurfaceResult::Ok);
  // Four pixels of 4 bytes, with no padding between rows.
  EXPECT_EQ(pitch, 16);
  EXPECT_EQ(platform::LockSurface(a.s, &p, &pitch), SurfaceResult::Busy);
  EXPECT_EQ(platform::BlitFast(b.s, 0, 0, a.s, nullptr, false), SurfaceResult::Busy);
  EXPECT_EQ(platform::FillSurfaceRect(a.s, nullptr, 1), SurfaceResult::Busy);
  // Unlocked before the loss, so the refusals below come from the loss and not from a held lock.
  platform::UnlockSurface(a.s);
  platform::SimulateSurfaceLoss(a.s);
  EXPECT_TRUE(platform::IsSurfaceLost(a.s));
  EXPECT_EQ(platform::LockSurface(a.s, &p, &pitch), SurfaceResult::Lost);
  EXPECT_EQ(platform::BlitFast(a.s, 0, 0, b.s, nullptr, false), SurfaceResult::Lost);
  EXPECT_EQ(platform::RestoreSurface(a.s), SurfaceResult::Ok);
  EXPECT_FALSE(platform::IsSurfaceLost(a.s));
  EXPECT_EQ(platform::FillSurfaceRect(a.s, nullptr, 7), SurfaceResult::Ok);
  EXPECT_EQ(a.At(3, 3), 7u);
  EXPECT_EQ(platform::CreateSurface(0, 4, platform::kFormatX8R8G8B8), nullptr);
}

}  // namespace
