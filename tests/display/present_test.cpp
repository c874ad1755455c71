#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "display/scaler.h"
#include "display_fixture.h"
#include "platform/backend.h"
#include "platform/window.h"

namespace {

intptr_t IgnoreMessages(platform::Window*, platform::WindowMessage, uintptr_t, intptr_t) { return 0; }

// A dummy-driver window of that client size with the display device on it; null when either fails.
platform::Window* WindowWithDevice(int width, int height) {
  if (!platform::InitPlatform()) return nullptr;
  platform::Window* window =
      platform::CreateWindow("Morowa_t", "present", IgnoreMessages, false, 0, 0, width, height);
  if (window && InitWindowedDevice(window, 0) != 1) {
    platform::DestroyWindow(window);
    return nullptr;
  }
  return window;
}

// The device on a real (dummy-driver) window: the back buffer takes the client size, and a frame
// loaded into plane 1 reaches the window through the scaler and the present.
TEST(Present, DeviceOnAWindowPresentsTheScaledFrame) {
  platform::Window* window = WindowWithDevice(800, 600);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(g_displayDevice.backBufferWidth, 800);
  EXPECT_EQ(g_displayDevice.backBufferHeight, 600);
  ASSERT_EQ(CreatePlane(1, 1024, 768), 1);
  FillPlane(1, 0x00FF00);
  CreateDisplayScaler(int(StretchMode::Pillarbox), 800, 600);
  ScaleFrameToBackBuffer();
  EXPECT_EQ(GetPixel(kBackBufferPlane, 400, 300), Rgb(0, 255, 0));
  EXPECT_EQ(PresentFrame(window), 1);
  g_displayDevice.vsyncWait = 1;
  EXPECT_EQ(PresentFrame(window), 1);
  ClearAndPresent(window);
  EXPECT_EQ(GetPixel(kBackBufferPlane, 400, 300), 0u);

  TempFolder folder;
  WriteDeviceReport();
  std::ifstream in(folder.File("info.txt"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Description      : SDL "), std::string::npos);
  EXPECT_NE(text.find("VRAM ---"), std::string::npos);

  DestroyDisplayScaler();
  ReleaseDisplayDevice();
  EXPECT_EQ(PresentFrame(window), 0);
  platform::DestroyWindow(window);
}

// A window the window manager resizes: the back buffer follows the client area, so the software
// stretch draws the frame where the pointer mapping (the scaler on the new size) finds it.
TEST(Present, TheBackBufferFollowsAResizedWindow) {
  platform::Window* window = WindowWithDevice(1024, 768);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(CreatePlane(1, 1024, 768), 1);
  FillPlane(1, 0x0000FF);  // red, as 0x00BBGGRR
  const RECT right{900, 0, 1024, 768};
  ClearPlaneRect(1, &right);  // black from x 900
  CreateDisplayScaler(int(StretchMode::Full), 1024, 768);
  const struct { int width, height; } cases[] = {{800, 600}, {1280, 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    ASSERT_TRUE(ResizeBackBuffer(c.width, c.height));
    SetDisplayOutputSize(c.width, c.height);
    EXPECT_EQ(g_displayDevice.backBufferWidth, c.width);
    int w = 0, h = 0;
    ASSERT_TRUE(GetPlaneSize(kBackBufferPlane, &w, &h));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    ScaleFrameToBackBuffer();
    for (const int gameX : {800, 960}) {
      int x = gameX, y = 384;
      GameToScreen(&x, &y);
      EXPECT_EQ(GetPixel(kBackBufferPlane, x, y), gameX < 900 ? Rgb(255, 0, 0) : 0u) << gameX;
    }
    EXPECT_EQ(PresentFrame(window), 1);
  }
  DestroyDisplayScaler();
  ReleaseDisplayDevice();
  platform::DestroyWindow(window);
}

// The software stretch fills the quad's pixels exactly, as the renderer draws the same quad: the
// picture reaches the output's last column and row, and the bars start where the picture ends.
TEST(Present, SoftwareStretchFillsTheWholeQuad) {
  platform::Window* window = WindowWithDevice(1024, 768);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(CreatePlane(1, 1024, 768), 1);
  FillPlane(1, 0x0000FF);  // red, as 0x00BBGGRR
  const struct {
    StretchMode mode;
    int width, height;
    int left, top, right, bottom;  // the picture's pixels, right and bottom exclusive
  } cases[] = {
      {StretchMode::Full, 1280, 720, 0, 0, 1280, 720},
      {StretchMode::Full, 800, 600, 0, 0, 800, 600},
      {StretchMode::Pillarbox, 1280, 720, 160, 0, 1120, 720},
      {StretchMode::Pillarbox, 1024, 1024, 0, 128, 1024, 896},
      {StretchMode::Unscaled, 1280, 1024, 128, 128, 1152, 896},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.width << "x" << c.height);
    ASSERT_TRUE(ResizeBackBuffer(c.width, c.height));
    CreateDisplayScaler(int(c.mode), c.width, c.height);
    ScaleFrameToBackBuffer();
    const int midX = (c.left + c.right) / 2, midY = (c.top + c.bottom) / 2;
    EXPECT_EQ(GetPixel(kBackBufferPlane, c.left, midY), Rgb(255, 0, 0));
    EXPECT_EQ(GetPixel(kBackBufferPlane, c.right - 1, midY), Rgb(255, 0, 0));
    EXPECT_EQ(GetPixel(kBackBufferPlane, midX, c.top), Rgb(255, 0, 0));
    EXPECT_EQ(GetPixel(kBackBufferPlane, midX, c.bottom - 1), Rgb(255, 0, 0));
    if (c.left > 0) {
      EXPECT_EQ(GetPixel(kBackBufferPlane, c.left - 1, midY), 0u);
    }
    if (c.right < c.width) {
      EXPECT_EQ(GetPixel(kBackBufferPlane, c.right, midY), 0u);
    }
    if (c.top > 0) {
      EXPECT_EQ(GetPixel(kBackBufferPlane, midX, c.top - 1), 0u);
    }
    if (c.bottom < c.height) {
      EXPECT_EQ(GetPixel(kBackBufferPlane, midX, c.bottom), 0u);
    }
  }
  DestroyDisplayScaler();
  ReleaseDisplayDevice();
  platform::DestroyWindow(window);
}

}  // namespace
