/*
 * Checks pen lines, pen ellipses and full-width text conversion by their results. The shape tests
 * hand a lambda to Painted, which draws on a black surface and returns the non-zero pixels as a
 * set of coordinates to compare. The colour test keeps its own surface, because it needs the
 * stored value and the locked state.
 */
#include "platform/gdi.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/text.h"

namespace {

using platform::Surface;

// The painted pixels of a fresh black surface after draw.
template <typename Draw>
std::set<std::pair<int, int>> Painted(int w, int h, Draw draw,
                                      const platform::SurfaceFormat& format = platform::kFormatX8R8G8B8) {
  Surface* s = platform::CreateSurface(w, h, format);
  EXPECT_NE(s, nullptr);
  platform::FillSurfaceRect(s, nullptr, 0);
  // Drawing has to come before the lock below, since a locked surface answers Busy and stays
  // black.
  draw(s);
  std::set<std::pair<int, int>> out;
  void* p;
  int pitch;
  EXPECT_EQ(platform::LockSurface(s, &p, &pitch), platform::SurfaceResult::Ok);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The pitch counts bytes, so the row is found on a byte pointer before the cast to the
      // pixel's width.
      const uint8_t* row = static_cast<uint8_t*>(p) + size_t(y) * pitch;
      const uint32_t v = format.bitsPerPixel == 32 ? reinterpret_cast<const uint32_t*>(row)[x]
                                                   : reinterpret_cast<const uint16_t*>(row)[x];
      if (v) out.insert({x, y});
    }
  platform::UnlockSurface(s);
  platform::ReleaseSurface(s);
  return out;
}

// A path on y covers rows y - 1 and y. A line on y = 0 therefore has only row 0 on the surface,
// and the clipped one counts 8 pixels, not 16.
TEST(GdiPen, LinesCoverTheTwoPixelsBesideTheirPathAndLeaveOutTheEndPoint) {
  auto h = Painted(8, 8, [](Surface* s) { platform::DrawPenLine(s, 1, 4, 6, 4, 0xFFFFFF); });
  std::set<std::pair<int, int>> want;
  for (int x = 1; x < 6; ++x) want.insert({x, 3}), want.insert({x, 4});
  EXPECT_EQ(h, want);

  auto v = Painted(8, 8, [](Surface* s) { platform::DrawPenLine(s, 3, 0, 3, 8, 0xFFFFFF); });
  want.clear();
  for (int y = 0; y < 8; ++y) want.insert({2, y}), want.insert({3, y});
  EXPECT_EQ(v, want);

  // Lines beyond the surface are clipped, not refused; a line of no length draws nothing.
  EXPECT_EQ(Painted(8, 8, [](Surface* s) { platform::DrawPenLine(s, -50, 0, 50, 0, 0xFFFFFF); }).size(), 8u);
  EXPECT_TRUE(Painted(8, 8, [](Surface* s) { platform::DrawPenLine(s, 2, 2, 2, 2, 0xFFFFFF); }).empty());
}

TEST(GdiPen, EllipseOutlineStaysInsideItsBoxWithoutTheRightAndBottomEdges) {
  // Box {2, 2, 12, 12}: the path runs on the edges of {2, 2, 11, 11}.
  auto e = Painted(16, 16, [](Surface* s) { platform::DrawPenEllipse(s, 2, 2, 12, 12, 0xFFFFFF); });
  // The starting values lie outside the surface, so an ellipse that drew nothing fails the four
  // checks.
  int minX = 99, maxX = -1, minY = 99, maxY = -1;
  for (auto [x, y] : e)
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  // The path at 2 covers pixels 1 and 2, the path at 11 covers 10 and 11: the pen reaches one
  // pixel past the box at the left and top.
  EXPECT_EQ(minX, 1);
  EXPECT_EQ(maxX, 11);
  EXPECT_EQ(minY, 1);
  EXPECT_EQ(maxY, 11);
  EXPECT_TRUE(e.count({1, 6}) && e.count({2, 6}) && e.count({10, 6}) && e.count({11, 6}));
  EXPECT_FALSE(e.count({6, 6}));  // hollow
  EXPECT_FALSE(e.count({3, 6}));
}

TEST(GdiPen, ColourTakesTheSurfaceFormat) {
  for (const auto& f : {platform::kFormatX8R8G8B8, platform::kFormatR5G6B5}) {
    Surface* s = platform::CreateSurface(4, 4, f);
    platform::FillSurfaceRect(s, nullptr, 0);
    // The path on y = 1 also covers row 0, so the first pixel of the locked memory is painted and
    // can be read without the pitch.
    platform::DrawPenLine(s, 0, 1, 4, 1, 0x00E100);  // RGB(0, 225, 0)
    void* p;
    int pitch;
    ASSERT_EQ(platform::LockSurface(s, &p, &pitch), platform::SurfaceResult::Ok);
    const uint32_t v = f.bitsPerPixel == 32 ? *static_cast<uint32_t*>(p) : *static_cast<uint16_t*>(p);
    // In 5-6-5 green keeps its top six bits above five bits of blue: 225 >> 2 = 56, and 56 << 5 =
    // 0x0700.
    EXPECT_EQ(v, f.bitsPerPixel == 32 ? 0x00E100u : uint32_t(225 >> 2) << 5);
    platform::UnlockSurface(s);
    // A locked surface draws nothing and says so.
    platform::LockSurface(s, &p, &pitch);
    EXPECT_EQ(platform::DrawPenEllipse(s, 0, 0, 4, 4, 0xFFFFFF), platform::SurfaceResult::Busy);
    platform::UnlockSurface(s);
    platform::ReleaseSurface(s);
  }
}

TEST(FullWidth, AsciiBecomesItsFullWidthFormAndOtherTextStays) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"PM09", "ＰＭ０９"}, {"a z~", "ａ　ｚ～"}, {"時12", "時１２"}, {"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // Both sides are converted because ToFullWidth works on CP932 bytes, while the table is UTF-8.
    EXPECT_EQ(platform::ToFullWidth(platform::Utf8ToCp932(c.in)), platform::Utf8ToCp932(c.out));
  }
  EXPECT_EQ(platform::ToFullWidth("\x82"), "\x82");  // a lone lead byte at the end is kept
}

}  // namespace
