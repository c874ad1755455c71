// One ComposeScene of a background and six 400x768 sprites with soft masks, against pixman
// compositing the same layers (a copy of the background, then six OVER composites through a8
// masks); and one compose plus one idle frame against the 15 ms pass, once as the benchmark's
// scene leaves plane 1 and once with a window drawn onto it.
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/bench.h"
#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "scene/animation.h"
#include "scene/frame_driver.h"
#include "scene/scene.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "script/messages.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/choice_window.h"

namespace {

constexpr int kW = 1024, kH = 768, kSpriteW = 400, kSpriteH = 768;
constexpr int kSpriteX[kSpriteCount] = {-40, 90, 230, 380, 500, 660};
constexpr int kWindowH = 190;
constexpr PlaneId kWindowPlane = 1990;  // a 1024 x 190 window picture, blended at the bottom

void Fill(PlaneId plane, std::vector<uint32_t>& copy, int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  void* p;
  int pitch;
  platform::LockSurface(PlaneSurface(plane), &p, &pitch);
  copy.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = rng() & 0xFFFFFF;
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(p) + size_t(y) * pitch)[x] = v;
      copy[size_t(y) * w + x] = v | 0xFF000000u;  // opaque, for the reference's a8r8g8b8 sources
    }
  platform::UnlockSurface(PlaneSurface(plane));
}

// A character-like silhouette: an ellipse with a 12-pixel soft edge, empty around it.
void SoftMask(uint8_t* m, int s) {
  const double cx = kSpriteW / 2.0 + 10 * s, cy = kSpriteH * 0.55, rx = 150 + 5 * s, ry = 330;
  for (int y = 0; y < kSpriteH; ++y)
    for (int x = 0; x < kSpriteW; ++x) {
      const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
      const double v = std::clamp((1.0 - d) * rx / 12.0, 0.0, 1.0);
      m[size_t(y) * kSpriteW + x] = uint8_t(v * 255);
    }
}

}  // namespace

int main() {
  SetDisplayOverride(32, 8, kW, kH);
  if (!InitWindowedDevice(nullptr, 0) || !CreatePlane(0, kW, kH) || !CreatePlane(1, kW, kH) ||
      !CreatePlane(kPageA, kW, kH) || !CreatePlane(kPageB, kW, kH) ||
      !CreatePlane(kBackgroundPlane, kW, kH) || !CreatePlane(kWindowPlane, kW, kWindowH)) {
    std::fprintf(stderr, "bench_compose: no display device\n");
    return 1;
  }
  std::vector<uint32_t> background;
  Fill(kBackgroundPlane, background, kW, kH, 1);
  LayerRecord& bg = g_layers[0];
  bg.visible = 1;
  bg.srcRect = bg.dstRect = {0, 0, kW, kH};

  std::vector<uint32_t> spritePixels[kSpriteCount];
  for (int s = 0; s < kSpriteCount; ++s) {
    const PlaneId plane = LayerPicturePlane(s + 1);
    if (!CreatePlane(plane, kSpriteW, kSpriteH)) return 1;
    Fill(plane, spritePixels[s], kSpriteW, kSpriteH, 10 + s);
    LayerRecord& l = g_layers[s + 1];
    l.mask = AllocAlignedBuffer(size_t(kSpriteW) * kSpriteH, &l.maskAlloc);
    SoftMask(l.mask, s);
    l.maskWidth = kSpriteW, l.maskHeight = kSpriteH;
    l.visible = 1;
    l.srcRect = {0, 0, kSpriteW, kSpriteH};
    l.dstRect = {kSpriteX[s], 0, kSpriteX[s] + kSpriteW, kSpriteH};
  }

  std::vector<uint32_t> out(size_t(kW) * kH);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, out.data(), kW * 4);
  pixman_image_t* bgImage = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, background.data(), kW * 4);
  pixman_image_t* sprites[kSpriteCount];
  pixman_image_t* masks[kSpriteCount];
  for (int s = 0; s < kSpriteCount; ++s) {
    // Opaque a8r8g8b8: pixman's fast path for masked sprites.
    sprites[s] =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSpriteW, kSpriteH, spritePixels[s].data(), kSpriteW * 4);
    masks[s] = pixman_image_create_bits(PIXMAN_a8, kSpriteW, kSpriteH,
                                        reinterpret_cast<uint32_t*>(g_layers[s + 1].mask), kSpriteW);
  }
  auto pixmanCompose = [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, bgImage, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    for (int s = kSpriteCount - 1; s >= 0; --s)  // layer 6 first, layer 1 on top
      pixman_image_composite32(PIXMAN_OP_OVER, sprites[s], masks[s], dst, 0, 0, 0, 0, kSpriteX[s], 0,
                               kSpriteW, kSpriteH);
  };

  bench::Compare(
      "ComposeScene background + 6 sprites 400x768 soft masks", [] { ComposeScene(0); },
      "pixman SRC + 6 OVER a8 masks", pixmanCompose, 20);

  // A pass that composes the scene and then runs an idle frame (nothing changed, stubs for the
  // overlays still to come), against the 15 ms the pass may take.
  uint32_t now = platform::NowMs();
  auto composeAndIdle = [&] {
    ComposeScene(0);
    FlipPages();
    UpdateAndPresentFrame(15, now += 15, nullptr);
  };
  composeAndIdle();
  const double a = bench::BestNanosPerOp(composeAndIdle, 20, 5);
  const double budget = 15e6;
  char as[32], bs[32];
  bench::PrintTime(as, sizeof as, a);
  bench::PrintTime(bs, sizeof bs, budget);
  std::printf("ComposeScene + idle frame vs 15 ms pass: ratio %.3f (%s per op, %s per op)\n", a / budget, as,
              bs);

  // The same with something drawn onto plane 1 in the frame, as the message window is: plane 1
  // then holds a copy of the shown page of its own.
  std::vector<uint32_t> window;
  Fill(kWindowPlane, window, kW, kWindowH, 2);
  g_frameDriverCalls.drawMessageWindow = [](int, int, int) {
    BlendPlanes(1, 1, kWindowPlane, {0, kH - kWindowH}, {0, kH - kWindowH}, {0, 0}, {kW, kWindowH}, 200,
                nullptr, 0);
  };
  composeAndIdle();
  const double w = bench::BestNanosPerOp(composeAndIdle, 20, 5);
  bench::PrintTime(as, sizeof as, w);
  std::printf(
      "ComposeScene + idle frame with a message window vs 15 ms pass: ratio %.3f (%s per op, %s per op)\n",
      w / budget, as, bs);

  for (int s = 0; s < kSpriteCount; ++s) {
    pixman_image_unref(sprites[s]);
    pixman_image_unref(masks[s]);
  }
  pixman_image_unref(bgImage);
  pixman_image_unref(dst);
  ReleaseDisplayDevice();
  return 0;
}
