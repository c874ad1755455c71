// BlendPlanes with an 8-bit mask against pixman's OVER composite with an a8 mask, and a full-plane
// BlitList copy against memcpy, on 1024x768 planes at 32 bits per pixel.
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench.h"
#include "display/blend.h"
#include "display/display.h"
#include "display/planes.h"

namespace {

constexpr int kW = 1024, kH = 768;

// Sprites: discs of 255 with soft 6-pixel edges on 0.
std::vector<uint8_t> SpriteMask() {
  std::vector<uint8_t> m(size_t(kW) * kH, 0);
  const int centres[][3] = {{200, 300, 150}, {520, 420, 220}, {850, 250, 130}, {700, 650, 90}};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (const auto& c : centres) {
        double d = std::hypot(x - c[0], y - c[1]);
        double v = std::clamp((c[2] - d) / 6.0, 0.0, 1.0) * 255;
        m[size_t(y) * kW + x] = std::max<uint8_t>(m[size_t(y) * kW + x], uint8_t(v));
      }
  return m;
}

std::vector<uint8_t> PartialMask() {
  std::mt19937 rng(7);
  std::vector<uint8_t> m(size_t(kW) * kH);
  for (auto& v : m) v = uint8_t(1 + rng() % 254);
  return m;
}

void Randomise(PlaneId plane, std::vector<uint32_t>& copy, uint32_t seed) {
  std::mt19937 rng(seed);
  void* p;
  int pitch;
  platform::LockSurface(PlaneSurface(plane), &p, &pitch);
  copy.resize(size_t(kW) * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint32_t v = rng() & 0xFFFFFF;
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + size_t(y) * pitch)[x] = v;
      copy[size_t(y) * kW + x] = v | 0xFF000000u;  // opaque, for the reference's a8r8g8b8 sources
    }
  platform::UnlockSurface(PlaneSurface(plane));
}

}  // namespace

int main() {
  SetDisplayOverride(32, 8, kW, kH);
  if (!InitWindowedDevice(nullptr, 0) || !CreatePlane(20, kW, kH) || !CreatePlane(21, kW, kH) ||
      !CreatePlane(22, kW, kH)) {
    std::fprintf(stderr, "bench_blend: no display device\n");
    return 1;
  }
  std::vector<uint32_t> a, b;
  Randomise(20, a, 1);
  Randomise(21, b, 2);
  pixman_image_t* dstImage = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, a.data(), kW * 4);
  // An opaque a8r8g8b8 source is pixman's fast path (x8r8g8b8 sources go a slower way).
  pixman_image_t* srcImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, b.data(), kW * 4);

  const struct {
    const char* what;
    std::vector<uint8_t> mask;
  } masks[] = {{"BlendPlanes sprite mask 1024x768", SpriteMask()},
               {"BlendPlanes partial mask 1024x768", PartialMask()}};
  for (const auto& m : masks) {
    pixman_image_t* maskImage = pixman_image_create_bits(
        PIXMAN_a8, kW, kH, reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(m.mask.data())), kW);
    bench::Compare(
        m.what,
        [&] {
          BlendPlanes(20, 20, 21, {0, 0}, {0, 0}, {0, 0}, {kW, kH}, 0, m.mask.data(), MaskAlpha,
                      m.mask.size());
        },
        "pixman OVER a8 mask",
        [&] {
          pixman_image_composite32(PIXMAN_OP_OVER, srcImage, maskImage, dstImage, 0, 0, 0, 0, 0, 0, kW, kH);
        },
        20);
    pixman_image_unref(maskImage);
  }

  static const RECT whole{0, 0, kW, kH};
  const BlitEntry list[] = {{22, 21, &whole, &whole, 0}, {kEndOfBlitList, 0, nullptr, nullptr, 0}};
  std::vector<uint32_t> copy(size_t(kW) * kH);
  // Surfaces share a whole-surface copy until one side is written, so the op writes one pixel of the
  // target after the copy: the time is that of a copy the game then draws on.
  auto copyThenWrite = [&] {
    BlitList(list);
    void* pixels;
    int pitch;
    if (platform::LockSurface(PlaneSurface(22), &pixels, &pitch) == platform::SurfaceResult::Ok) {
      static_cast<uint32_t*>(pixels)[0] ^= 1;
      platform::UnlockSurface(PlaneSurface(22));
    }
  };
  bench::Compare(
      "BlitList full-plane copy 1024x768, then drawn on", copyThenWrite, "memcpy",
      [&] { std::memcpy(copy.data(), b.data(), copy.size() * 4); }, 50);

  pixman_image_unref(srcImage);
  pixman_image_unref(dstImage);
  ReleaseDisplayDevice();
  return 0;
}
