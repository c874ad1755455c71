// Outlined rectangles as GDI draws them: the pen on the outer ring, the brush inside, the right and
// bottom edges left out, clipping at the surface; the exchanged-buttons override.
#include "platform/gdi_draw.h"

#include <gtest/gtest.h>

namespace {

uint32_t Pixel(platform::Surface* s, int x, int y) {
  void* p = nullptr;
  int pitch = 0;
  EXPECT_EQ(platform::LockSurface(s, &p, &pitch), platform::SurfaceResult::Ok);
  const uint32_t v = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + y * pitch)[x];
  platform::UnlockSurface(s);
  return v;
}

TEST(GdiDraw, PenRingBrushInsideRightAndBottomExcluded) {
  platform::Surface* s = platform::CreateSurface(8, 8, platform::kFormatX8R8G8B8);
  ASSERT_NE(s, nullptr);
  platform::FillSurfaceRect(s, nullptr, 0x123456);
  ASSERT_EQ(platform::DrawOutlinedRect(s, 1, 2, 5, 6, 0x808080, 0x0000FF), platform::SurfaceResult::Ok);
  const uint32_t pen = 0x808080, brush = 0xFF0000;  // the brush is 0x00BBGGRR red
  for (int x = 1; x < 5; ++x) EXPECT_EQ(Pixel(s, x, 2), pen) << x;
  for (int x = 1; x < 5; ++x) EXPECT_EQ(Pixel(s, x, 5), pen) << x;
  EXPECT_EQ(Pixel(s, 1, 3), pen);
  EXPECT_EQ(Pixel(s, 4, 4), pen);
  EXPECT_EQ(Pixel(s, 2, 3), brush);
  EXPECT_EQ(Pixel(s, 3, 4), brush);
  EXPECT_EQ(Pixel(s, 5, 3), 0x123456u);  // right edge excluded
  EXPECT_EQ(Pixel(s, 2, 6), 0x123456u);  // bottom edge excluded
  EXPECT_EQ(Pixel(s, 0, 3), 0x123456u);
  // Outside the surface it is cut; an empty rectangle draws nothing.
  EXPECT_EQ(platform::DrawOutlinedRect(s, -3, 6, 20, 20, 0, 0xFFFFFF), platform::SurfaceResult::Ok);
  EXPECT_EQ(Pixel(s, 0, 6), 0u);
  EXPECT_EQ(Pixel(s, 7, 7), 0xFFFFFFu);
  EXPECT_EQ(platform::DrawOutlinedRect(s, 3, 3, 3, 7, 0, 0), platform::SurfaceResult::Ok);
  EXPECT_EQ(Pixel(s, 3, 3), brush);
  platform::ReleaseSurface(s);
}

TEST(GdiDraw, ExchangedButtonsOverride) {
  platform::SetSystemMouseButtonsExchangedOverride(1);
  EXPECT_EQ(platform::SystemMouseButtonsExchanged(), 1);
  platform::SetSystemMouseButtonsExchangedOverride(0);
  EXPECT_EQ(platform::SystemMouseButtonsExchanged(), 0);
  platform::SetSystemMouseButtonsExchangedOverride(-1);
}

}  // namespace
