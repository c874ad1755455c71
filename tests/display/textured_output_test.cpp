// The frame scaled to the output by the renderer against the software stretch of the same frame.
#include <gtest/gtest.h>

#include <cstdlib>

#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/scaler.h"
#include "display_fixture.h"

namespace {

struct OutputSize {
  int width, height;
};

class TexturedOutputTest : public testing::TestWithParam<OutputSize> {
 protected:
  void SetUp() override {
    SetDisplayOverride(32, 8, GetParam().width, GetParam().height);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
    ASSERT_NE(g_displayDevice.device, nullptr);
    ASSERT_NE(CreateDisplayScaler(0, GetParam().width, GetParam().height), nullptr);
    ASSERT_EQ(CreatePlane(1, 1024, 768), 1);
  }
  void TearDown() override {
    DestroyDisplayScaler();
    ReleaseDisplayDevice();
    SetDisplayOverride(0, 0, 0, 0);
  }
};

// A smooth picture: both ways of scaling agree on it within one step per channel.
uint32_t Smooth(int x, int y) { return uint32_t(x / 4) << 16 | uint32_t(y / 3) << 8 | uint32_t((x + y) / 8); }

TEST_P(TexturedOutputTest, MatchesTheSoftwareStretchWithinOne) {
  const int w = GetParam().width, h = GetParam().height;
  PaintPlane32(1, Smooth);
  ScaleFrameToOutput(1);
  EXPECT_EQ(g_displayDevice.outputFromTexture, 0);
  platform::Surface* soft = platform::CreateSurface(w, h, platform::kFormatX8R8G8B8);
  platform::BlitFast(soft, 0, 0, g_displayDevice.backBuffer, nullptr, false);

  CopyFrameToTexture();
  ScaleFrameToOutput(0);
  EXPECT_EQ(g_displayDevice.outputFromTexture, 1);
  ASSERT_EQ(PresentFrame(nullptr), 1);
  platform::Surface* textured = platform::CreateSurface(w, h, platform::kFormatX8R8G8B8);
  ASSERT_TRUE(platform::ReadOutputPixels(g_displayDevice.device, textured));

  const void *a, *b;
  int pa, pb;
  ASSERT_EQ(platform::LockSurfaceForReading(soft, &a, &pa), platform::SurfaceResult::Ok);
  ASSERT_EQ(platform::LockSurfaceForReading(textured, &b, &pb), platform::SurfaceResult::Ok);
  // The software stretch ends at the integer part of the quad's far corner (1279.6 gives 1279); the
  // renderer covers the pixel it reaches into.
  const int right = int(g_displayScaler->vertices[2].x), bottom = int(g_displayScaler->vertices[2].y);
  EXPECT_GE(right, w - 1);
  EXPECT_GE(bottom, h - 1);
  int worst = 0;
  for (int y = 0; y < bottom; ++y)
    for (int x = 0; x < right; ++x) {
      const uint32_t u = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(a) + y * pa)[x];
      const uint32_t v = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(b) + y * pb)[x];
      for (int s = 0; s < 24; s += 8)
        worst = std::max(worst, std::abs(int((u >> s) & 0xFF) - int((v >> s) & 0xFF)));
    }
  EXPECT_LE(worst, 1);
  platform::UnlockSurface(soft);
  platform::UnlockSurface(textured);
  platform::ReleaseSurface(soft);
  platform::ReleaseSurface(textured);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TexturedOutputTest,
                         testing::Values(OutputSize{1024, 768}, OutputSize{1280, 1024}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace

// The frame loop's present: an unchanged frame goes nowhere, a changed one uploads its changed rows
// and the output then shows the whole new frame.
TEST(ChangedFrame, OnlyAChangedFrameIsPresentedAndItArrivesWhole) {
  SetDisplayOverride(32, 8, 1024, 768);
  ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
  ASSERT_NE(g_displayDevice.device, nullptr);
  ASSERT_EQ(CreatePlane(1, 1024, 768), 1);
  auto out = [] {
    CopyFrameToTexture();
    ScaleFrameToOutput(0);
    return PresentChangedFrame(nullptr);
  };
  PaintPlane32(1, Smooth);
  ASSERT_EQ(out(), 1);
  const uint32_t first = g_displayDevice.framesPresented;
  EXPECT_EQ(out(), 1);
  EXPECT_EQ(g_displayDevice.framesPresented, first);  // the same picture again
  // Two small changes far apart, then one in the last row.
  for (int y : {3, 4, 500, 767}) SetPixel(1, 700, y, Rgb(255, 0, 255));
  EXPECT_EQ(out(), 1);
  EXPECT_EQ(g_displayDevice.framesPresented, first + 1);
  platform::Surface* shown = platform::CreateSurface(1024, 768, platform::kFormatX8R8G8B8);
  ASSERT_TRUE(platform::ReadOutputPixels(g_displayDevice.device, shown));
  int wrong = 0;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      const void* p;
      int pitch;
      platform::LockSurfaceForReading(shown, &p, &pitch);
      const uint32_t v = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p) + y * pitch)[x];
      platform::UnlockSurface(shown);
      if ((v & 0xFFFFFF) != (PlanePixel32(1, x, y) & 0xFFFFFF)) ++wrong;
    }
  EXPECT_EQ(wrong, 0);
  // A repaint presents whatever changed or not; so does a restore after a loss.
  EXPECT_EQ(PresentFrame(nullptr), 1);
  EXPECT_EQ(g_displayDevice.framesPresented, first + 2);
  platform::SimulateD3DDeviceLoss(g_displayDevice.device);
  ASSERT_EQ(RestoreLostSurfaces(), 1);
  EXPECT_EQ(out(), 1);
  EXPECT_EQ(g_displayDevice.framesPresented, first + 3);
  platform::ReleaseSurface(shown);
  ReleaseDisplayDevice();
  SetDisplayOverride(0, 0, 0, 0);
}
