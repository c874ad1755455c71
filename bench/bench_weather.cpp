// The heaviest weather frame: slanted rain (type 12, density 1) with all 210 drops alive and on the
// screen, six opaque 400x768 sprites in front and an occlusion mask loaded, against BlendPlanes
// through the sheet's mask of the same 210 drop rectangles; and the frame against a tenth of the
// 15 ms pass.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench.h"
#include "display/blend.h"
#include "display/display.h"
#include "display/planes.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "scene/scene.h"
#include "scene/weather.h"
#include "shell/game.h"

namespace {

constexpr int kW = 1024, kH = 768, kSpriteW = 400, kSpriteH = 768;
constexpr int kSpriteX[kSpriteCount] = {-40, 90, 230, 380, 500, 660};
constexpr PlaneId kRain3Plane = 2001;
constexpr int kSheetW = 452, kSheetH = 518, kDropW = 150, kDropH = 259;

void FillRandom(PlaneId plane, uint32_t seed) {
  std::mt19937 rng(seed);
  void* p;
  int pitch;
  platform::Surface* s = PlaneSurface(plane);
  platform::LockSurface(s, &p, &pitch);
  for (int y = 0; y < platform::SurfaceHeight(s); ++y)
    for (int x = 0; x < platform::SurfaceWidth(s); ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + size_t(y) * pitch)[x] = rng() & 0xFFFFFF;
  platform::UnlockSurface(s);
}

void Alloc(MaskBuffer* b, int w, int h) {
  b->data = AllocAlignedBuffer(size_t(w) * h, &b->block);
  b->width = w, b->height = h;
}

}  // namespace

int main() {
  SetDisplayOverride(32, 8, kW, kH);
  if (!InitWindowedDevice(nullptr, 0) || !CreatePlane(1, kW, kH) || !CreatePlane(kBackgroundPlane, kW, kH) ||
      !CreatePlane(kRain3Plane, kSheetW, kSheetH)) {
    std::fprintf(stderr, "bench_weather: no display device\n");
    return 1;
  }
  platform::UseTestClock(true, 1000);
  platform::SeedRandom(1);
  FillRandom(1, 1);
  FillRandom(kRain3Plane, 2);
  LayerRecord& bg = g_layers[0];
  bg.visible = 1;
  bg.srcRect = bg.dstRect = {0, 0, kW, kH};

  // The rain sheet's alpha: soft streaks.
  GameStartPictures& pictures = g_gameStartPictures;
  Alloc(&pictures.rain3Mask, kSheetW, kSheetH);
  Alloc(&pictures.weatherWork[2], kSheetW, kSheetH);
  for (int y = 0; y < kSheetH; ++y)
    for (int x = 0; x < kSheetW; ++x)
      pictures.rain3Mask.data[size_t(y) * kSheetW + x] = uint8_t((x * 7 + y) & 0xFF);

  for (int s = 0; s < kSpriteCount; ++s) {
    LayerRecord& l = g_layers[s + 1];
    l.mask = AllocAlignedBuffer(size_t(kSpriteW) * kSpriteH, &l.maskAlloc);
    std::memset(l.mask, 255, size_t(kSpriteW) * kSpriteH);
    l.maskWidth = kSpriteW, l.maskHeight = kSpriteH;
    l.visible = 1;
    l.srcRect = {0, 0, kSpriteW, kSpriteH};
    l.dstRect = {kSpriteX[s], 0, kSpriteX[s] + kSpriteW, kSpriteH};
  }

  // An occlusion mask over the lower third of the picture.
  WeatherState& w = g_weather;
  w.maskWidth = kW, w.maskHeight = kH, w.maskStride = kW / 8;
  w.mask = AllocAlignedBuffer(size_t(w.maskStride) * kH, &w.maskAlloc);
  std::memset(w.mask, 0, size_t(w.maskStride) * kH);
  std::memset(w.mask + size_t(w.maskStride) * (kH * 2 / 3), 0xFF, size_t(w.maskStride) * (kH / 3));
  std::memcpy(w.maskName, "bench", 6);

  SetWeather(12, 1, 70);
  std::mt19937 rng(3);
  for (auto& layer : w.particles)
    for (WeatherParticle& q : layer) {
      q.alive = 1;
      q.x = int(rng() % (kW - kDropW));
      q.y = int(rng() % (kH - kDropH));
    }
  for (uint32_t& t : w.lastSpawnTime) t = platform::NowMs();

  // The frame without moving (ticks 0), so that every drop stays alive and on the screen.
  auto weatherFrame = [] { DrawWeatherParticles(0); };
  auto blendDrops = [&] {
    for (int d = 0; d < 3; ++d)
      for (const WeatherParticle& q : w.particles[d])
        BlendPlanes(1, 1, kRain3Plane, {q.x, q.y}, {q.x, q.y}, {kDropW * d, 0}, {kDropW, kDropH}, 0,
                    pictures.rain3Mask.data, MaskAlpha, size_t(kSheetW) * kSheetH);
  };
  bench::Compare("DrawWeatherParticles type 12, 210 drops, 6 opaque sprites, occlusion mask", weatherFrame,
                 "BlendPlanes MaskAlpha of the 210 drop rectangles", blendDrops, 5);

  const double a = bench::BestNanosPerOp(weatherFrame, 5, 5);
  const double budget = 15e6 / 10;
  char as[32], bs[32];
  bench::PrintTime(as, sizeof as, a);
  bench::PrintTime(bs, sizeof bs, budget);
  std::printf("Heaviest weather frame vs a tenth of the 15 ms pass: ratio %.3f (%s per op, %s per op)\n",
              a / budget, as, bs);
  ReleaseDisplayDevice();
  return 0;
}
