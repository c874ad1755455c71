// The Direct3D stand-in on SDL's software renderer, read back.
#include "platform/d3d_device.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/surface.h"

using namespace platform;

namespace {

// Ties the device's lifetime to the test's scope. The destructor also runs when an ASSERT returns
// early, and it resets the injected failures, which are set without naming a device and would
// otherwise carry over into the next test.
struct Device {
  D3DDevice* d = nullptr;
  Device(int w = 64, int h = 64) { d = CreateD3DDevice(nullptr, w, h); }
  ~Device() {
    DestroyD3DDevice(d);
    SetD3DFailures({});
  }
};

// Neighbouring texels in a row differ by 37 in red, so a shift of one texel shows. Large values
// spill into the next channel: at x = 31, y = 31 red is 1178 = 0x49A, which keeps 0x9A and loses
// the rest in the alpha that is already FF. Filling and checking both use this function, so the
// spill is the same on both sides.
uint32_t Pattern(int x, int y) {
  return 0xFF000000u | uint32_t(x * 37 + y) << 16 | uint32_t(y * 11) << 8 | uint32_t(x ^ y);
}

D3DTexture* PatternTexture(D3DDevice* d, int size) {
  D3DTexture* t = CreateTexture(d, size, size, TextureFormat::A8R8G8B8);
  void* p;
  int pitch;
  if (!t || LockTexture(t, &p, &pitch) != SurfaceResult::Ok) return nullptr;
  // The pitch counts bytes, so the row is found on the byte pointer before the cast to 32-bit
  // texels.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + y * pitch)[x] = Pattern(x, y);
  UnlockTexture(t);
  return t;
}

// Expects a 32-bit surface; the top byte is masked off because X8R8G8B8 holds no colour there.
uint32_t OutputPixel(Surface* s, int x, int y) {
  const void* p;
  int pitch;
  EXPECT_EQ(LockSurfaceForReading(s, &p, &pitch), SurfaceResult::Ok);
  const uint32_t v =
      reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(p) + y * pitch)[x] & 0xFFFFFF;
  UnlockSurface(s);
  return v;
}

}  // namespace

// A sprite quad on (integer - 0.5) corners at alpha 1 copies every texel with the linear filter on,
// into the output and into a render target. The same quad as a triangle list covers the same
// pixels (SDL's software rasteriser may sample a neighbouring texel there, the GPU does not).
TEST(D3DDevice, SnappedQuadCopiesItsTextureExactly) {
  Device dev(80, 70);
  ASSERT_NE(dev.d, nullptr);
  D3DTexture* tex = PatternTexture(dev.d, 32);
  D3DTexture* target = CreateRenderTargetTexture(dev.d, 80, 70);
  ASSERT_NE(tex, nullptr);
  ASSERT_NE(target, nullptr);
  Surface* out = CreateSurface(80, 70, kFormatX8R8G8B8);
  // Pixel centres lie on integers, so the edges 9.5 and 41.5 cover pixels 10 to 41. Pixel 10
  // samples at 0.5/32, the centre of texel 0, where the linear filter gives neighbours no weight.
  const float x0 = 10 - 0.5f, y0 = 7 - 0.5f, x1 = x0 + 32, y1 = y0 + 32;
  const D3DVertex quad[6] = {{x0, y0, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {x1, y0, 0, 1, 0xFFFFFFFFu, 0, 1, 0},
                             {x0, y1, 0, 1, 0xFFFFFFFFu, 0, 0, 1}, {x1, y0, 0, 1, 0xFFFFFFFFu, 0, 1, 0},
                             {x1, y1, 0, 1, 0xFFFFFFFFu, 0, 1, 1}, {x0, y1, 0, 1, 0xFFFFFFFFu, 0, 0, 1}};
  for (int mode = 0; mode < 4; ++mode) {
    SCOPED_TRACE(mode);
    // Bit 0 picks the target and bit 1 the triangle list, so the four modes cover each pairing.
    const bool toTarget = mode & 1, triangles = mode & 2;
    ASSERT_TRUE(SetRenderTarget(dev.d, toTarget ? target : nullptr));
    ClearRenderTarget(dev.d, 0x203040);
    SetLinearFilter(dev.d, true);
    SetAlphaBlend(dev.d, true);
    if (triangles)
      ASSERT_TRUE(DrawTriangleList(dev.d, tex, quad, 6));
    else
      ASSERT_TRUE(DrawSprite(dev.d, tex, nullptr, x0, y0, x1, y1, 1.0f));
    ASSERT_TRUE(toTarget ? ReadTargetPixels(dev.d, target, out) : ReadOutputPixels(dev.d, out));
    int wrong = 0;
    for (int y = 0; y < 70; ++y)
      for (int x = 0; x < 80; ++x) {
        const bool inside = x >= 10 && x < 42 && y >= 7 && y < 39;
        const uint32_t want = inside ? Pattern(x - 10, y - 7) & 0xFFFFFF : 0x203040;
        const uint32_t got = OutputPixel(out, x, y);
        // Triangles are checked for coverage only: an inside pixel still in the clear colour, or
        // an outside one that changed, is wrong. No texel equals 0x203040, since its green, 0x40,
        // is never the low byte of y * 11 for y below 32.
        wrong += triangles ? (got == 0x203040) == inside : got != want;
      }
    EXPECT_EQ(wrong, 0);
  }
  ReleaseSurface(out);
}

// The diffuse alpha blends source over destination; a half-transparent sprite lands halfway.
TEST(D3DDevice, AlphaBlendsOverTheTarget) {
  Device dev(16, 16);
  D3DTexture* tex = CreateTexture(dev.d, 16, 16, TextureFormat::A8R8G8B8);
  ASSERT_EQ(FillTexture(tex, 0xFFFFFFFFu), SurfaceResult::Ok);
  Surface* out = CreateSurface(16, 16, kFormatX8R8G8B8);
  SetRenderTarget(dev.d, nullptr);
  ClearRenderTarget(dev.d, 0);
  ASSERT_TRUE(DrawSprite(dev.d, tex, nullptr, -0.5f, -0.5f, 15.5f, 15.5f, 0.5f));
  ASSERT_TRUE(ReadOutputPixels(dev.d, out));
  const uint32_t v = OutputPixel(out, 5, 5);
  // White at half alpha over black gives 127.5, so either rounding passes.
  EXPECT_NEAR(int(v & 0xFF), 128, 1);
  EXPECT_EQ(v >> 16, v & 0xFF);
  ReleaseSurface(out);
}

// Locks do not wait, a lost texture refuses locks and drawing until restored, and the injected
// failures refuse what they name.
TEST(D3DDevice, LocksLossAndInjectedFailures) {
  Device dev;
  D3DTexture* t = CreateTexture(dev.d, 8, 8, TextureFormat::A4R4G4B4);
  ASSERT_NE(t, nullptr);
  void* p;
  int pitch;
  ASSERT_EQ(LockTexture(t, &p, &pitch), SurfaceResult::Ok);
  // Eight texels of two bytes each.
  EXPECT_EQ(pitch, 16);
  EXPECT_EQ(LockTexture(t, &p, &pitch), SurfaceResult::Busy);
  UnlockTexture(t);
  SimulateD3DDeviceLoss(dev.d);
  EXPECT_TRUE(IsTextureLost(t));
  EXPECT_EQ(LockTexture(t, &p, &pitch), SurfaceResult::Lost);
  EXPECT_FALSE(DrawSprite(dev.d, t, nullptr, 0, 0, 8, 8, 1));
  EXPECT_EQ(RestoreTexture(t), SurfaceResult::Ok);
  EXPECT_EQ(LockTexture(t, &p, &pitch), SurfaceResult::Ok);
  UnlockTexture(t);

  D3DFailures f;
  f.refuseLocks = true;
  SetD3DFailures(f);
  EXPECT_EQ(LockTexture(t, &p, &pitch), SurfaceResult::Busy);
  // Starts from no failures again, so that each case injects only its own.
  f = {};
  f.refuseTextures = true;
  SetD3DFailures(f);
  EXPECT_EQ(CreateTexture(dev.d, 8, 8, TextureFormat::A8R8G8B8), nullptr);
  f = {};
  f.only16BitTextures = true;
  f.textureSize = 128;
  SetD3DFailures(f);
  // Size and format go in as wishes and come back as what the device can do: 256 is cut to 128,
  // and the 32-bit format becomes a 16-bit one.
  int w = 256, h = 256;
  TextureFormat format = TextureFormat::A8R8G8B8;
  ASSERT_TRUE(CheckTextureRequirements(dev.d, &w, &h, &format));
  EXPECT_EQ(format, TextureFormat::A4R4G4B4);
  EXPECT_EQ(w, 128);
  f = {};
  f.refuseDevice = true;
  SetD3DFailures(f);
  EXPECT_EQ(CreateD3DDevice(nullptr, 8, 8), nullptr);
  // Only t is counted; the refused texture left nothing behind.
  EXPECT_EQ(LiveTextureCount(dev.d), 1);
}
