// A headless display device in one of the three pixel formats, and small picture files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display/blend.h"
#include "display/display.h"
#include "display/planes.h"
#include "platform/files.h"
#include "resources/lzss.h"

struct DisplayFormatCase {
  const char* name;
  int bits, greenBits;
};

inline const DisplayFormatCase kDisplayFormats[] = {
    {"X8R8G8B8", 32, 8}, {"R5G6B5", 16, 6}, {"X1R5G5B5", 16, 5}};

inline std::string FormatName(const testing::TestParamInfo<DisplayFormatCase>& info) {
  return info.param.name;
}

// Brings a headless device up in the format for each test and takes it down after.
class DisplayDeviceTest : public testing::TestWithParam<DisplayFormatCase> {
 protected:
  void SetUp() override { StartDevice(GetParam().bits, GetParam().greenBits); }
  void TearDown() override {
    ReleaseDisplayDevice();
    SetDisplayOverride(0, 0, 0, 0);
  }
  static void StartDevice(int bits, int greenBits, int width = 1024, int height = 768) {
    SetDisplayOverride(bits, greenBits, width, height);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
  }
  bool Wide() const { return GetParam().bits == 32; }
};

// Pixel access on a plane (−1: the back buffer).
inline uint32_t GetPixel(PlaneId plane, int x, int y) {
  platform::Surface* s = PlaneSurface(plane);
  void* p;
  int pitch;
  if (platform::LockSurface(s, &p, &pitch) != platform::SurfaceResult::Ok) return 0xDEADBEEF;
  const uint8_t* row = static_cast<uint8_t*>(p) + size_t(y) * pitch;
  uint32_t v = platform::SurfaceFormatOf(s).bitsPerPixel == 32 ? reinterpret_cast<const uint32_t*>(row)[x]
                                                               : reinterpret_cast<const uint16_t*>(row)[x];
  platform::UnlockSurface(s);
  return v;
}

inline void SetPixel(PlaneId plane, int x, int y, uint32_t v) {
  platform::Surface* s = PlaneSurface(plane);
  void* p;
  int pitch;
  ASSERT_EQ(platform::LockSurface(s, &p, &pitch), platform::SurfaceResult::Ok);
  uint8_t* row = static_cast<uint8_t*>(p) + size_t(y) * pitch;
  if (platform::SurfaceFormatOf(s).bitsPerPixel == 32)
    reinterpret_cast<uint32_t*>(row)[x] = v;
  else
    reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
  platform::UnlockSurface(s);
}

// A pixel from 8-bit channels, in the display format.
// A pixel of a 32-bit plane as 0x00RRGGBB; 0xDEADBEEF when the plane cannot be locked.
inline uint32_t PlanePixel32(PlaneId plane, int x, int y) {
  void* p;
  int pitch;
  platform::Surface* s = PlaneSurface(plane);
  if (!s || platform::LockSurface(s, &p, &pitch) != platform::SurfaceResult::Ok) return 0xDEADBEEF;
  const uint32_t v =
      reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p) + size_t(y) * pitch)[x] & 0xFFFFFF;
  platform::UnlockSurface(s);
  return v;
}

// Fills a 32-bit plane with colour(x, y), pixel values in the surface's own format.
inline void PaintPlane32(PlaneId plane, const std::function<uint32_t(int, int)>& colour) {
  void* p;
  int pitch;
  platform::Surface* s = PlaneSurface(plane);
  ASSERT_EQ(platform::LockSurface(s, &p, &pitch), platform::SurfaceResult::Ok);
  for (int y = 0; y < platform::SurfaceHeight(s); ++y)
    for (int x = 0; x < platform::SurfaceWidth(s); ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + size_t(y) * pitch)[x] = colour(x, y);
  platform::UnlockSurface(s);
}

// BlendPlanes' arithmetic on a 0x00RRGGBB pair at a constant alpha 0..256, and through an 8-bit mask
// byte m (alpha m + (m != 0)).
inline uint32_t ExpectedBlend(uint32_t a, uint32_t b, int alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= uint32_t((ca * (256 - alpha) + cb * alpha) >> 8) << shift;
  }
  return out;
}
inline uint32_t ExpectedMaskBlend(uint32_t a, uint32_t b, int m) { return ExpectedBlend(a, b, m + (m != 0)); }

// One headless 32-bit 1024x768 device for a whole suite.
class WideDisplaySuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetDisplayOverride(32, 8, 1024, 768);
    ASSERT_EQ(InitWindowedDevice(nullptr, 0), 1);
  }
  static void TearDownTestSuite() { ReleaseDisplayDevice(); }
};

inline uint32_t Rgb(int r, int g, int b) {
  return ConvertFillColour(uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r));
}

// A channel of a pixel in its own units (0..255, or 0..31 / 0..63).
inline int Red(uint32_t p) { return int((p & (g_pixelFormat.rMask & 0xFFFFFF)) >> g_pixelFormat.rLeftShift); }
inline int Green(uint32_t p) {
  return int((p & (g_pixelFormat.gMask & 0xFFFFFF)) >> g_pixelFormat.gLeftShift);
}
inline int Blue(uint32_t p) {
  return int((p & (g_pixelFormat.bMask & 0xFFFFFF)) >> g_pixelFormat.bLeftShift);
}

// A planar picture (blue, green, red planes) and one frame of it.
struct TestFrame {
  int width, height, x = 0, y = 0, reserved = 0;
  std::vector<uint8_t> planes;  // 3 × width × height
};

inline TestFrame SolidFrame(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
  TestFrame f{width, height, 0, 0, 0, {}};
  size_t n = size_t(width) * height;
  f.planes.resize(3 * n);
  for (size_t i = 0; i < n; ++i) f.planes[i] = b, f.planes[n + i] = g, f.planes[2 * n + i] = r;
  return f;
}

// Writes a 24-bit "ZOKF" file of the frames, packed with the game's own encoder; with zel a
// "ZELF" file whose frames hold four planes (alpha, red, green, blue).
inline void WriteZok(const std::string& path, const std::vector<TestFrame>& frames, bool zel = false) {
  std::vector<std::vector<uint8_t>> packed;
  for (const TestFrame& f : frames) {
    FILE* tmp = std::tmpfile();
    ASSERT_NE(tmp, nullptr);
    uint32_t size = PackLzssToFile(f.planes.data(), tmp, uint32_t(f.planes.size()));
    std::vector<uint8_t> bytes(size);
    std::rewind(tmp);
    ASSERT_EQ(std::fread(bytes.data(), 1, size, tmp), size);
    std::fclose(tmp);
    packed.push_back(std::move(bytes));
  }
  std::vector<uint8_t> out{'Z',
                           uint8_t(zel ? 'E' : 'O'),
                           uint8_t(zel ? 'L' : 'K'),
                           'F',
                           uint8_t(frames.size()),
                           uint8_t(frames.size() >> 8),
                           uint8_t(zel ? 32 : 24),
                           0};
  auto put32 = [&](int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  };
  for (size_t i = 0; i < frames.size(); ++i) {
    put32(frames[i].width), put32(frames[i].height), put32(frames[i].x), put32(frames[i].y);
    put32(frames[i].reserved), put32(int32_t(packed[i].size()));
  }
  for (auto& p : packed) out.insert(out.end(), p.begin(), p.end());
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
}

// Runs a test in a fresh temporary folder (loose picture files are read from the current folder).
class TempFolder {
 public:
  TempFolder() {
    old_ = std::filesystem::current_path();
    path_ = std::filesystem::temp_directory_path() /
            ("morowa-display-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
    std::filesystem::current_path(path_);
  }
  ~TempFolder() {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  static inline int counter_ = 0;
  std::filesystem::path old_, path_;
};
