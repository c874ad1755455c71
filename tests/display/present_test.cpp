#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "display/scaler.h"
#include "display_fixture.h"
#include "platform/backend.h"
#include "platform/window.h"

namespace {

intptr_t IgnoreMessages(platform::Window*, platform::WindowMessage, uintptr_t, intptr_t) { return 0; }

// The device on a real (dummy-driver) window: the back buffer takes the client size, and a frame
// loaded into plane 1 reaches the window through the scaler and the present.
TEST(Present, DeviceOnAWindowPresentsTheScaledFrame) {
  ASSERT_TRUE(platform::InitPlatform());
  platform::Window* window =
      platform::CreateWindow("Morowa_t", "present", IgnoreMessages, false, 0, 0, 800, 600);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(InitWindowedDevice(window, 0), 1);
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

}  // namespace
