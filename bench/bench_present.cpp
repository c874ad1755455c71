// One frame out through the textured path (plane 1 into plane 0's texture, scaled to a 1280x1024
// output by the renderer and shown) against the software stretch of the same frame; and one frame
// of the shatter against one full-plane BlendPlanes. Headless, so the renderer is SDL's software
// one: on a GPU the textured path costs the CPU only the upload.
#include <cstdio>
#include <random>

#include "bench/bench.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/scaler.h"
#include "display/transition.h"

namespace {

void Noise(PlaneId plane, uint32_t seed) {
  std::mt19937 rng(seed);
  void* p;
  int pitch;
  if (platform::LockSurface(PlaneSurface(plane), &p, &pitch) != platform::SurfaceResult::Ok) return;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x)
      static_cast<uint32_t*>(static_cast<void*>(static_cast<uint8_t*>(p) + y * pitch))[x] = rng() & 0xFFFFFF;
  platform::UnlockSurface(PlaneSurface(plane));
}

}  // namespace

int main() {
  SetDisplayOverride(32, 8, 1280, 1024);
  if (!InitWindowedDevice(nullptr, 0) || !g_displayDevice.device || !InitD3DEffectState()) {
    std::fprintf(stderr, "bench_present: no device\n");
    return 1;
  }
  CreateDisplayScaler(0, 1280, 1024);
  for (PlaneId p : {1, 9, 10}) CreatePlane(p, 1024, 768);
  Noise(1, 1);
  Noise(9, 2);
  Noise(10, 3);

  bench::Compare(
      "textured present to 1280x1024",
      [] {
        CopyFrameToTexture();
        ScaleFrameToOutput(0);
        PresentFrame(nullptr);
      },
      "software stretch to 1280x1024",
      [] {
        ScaleFrameToOutput(1);
        PresentFrame(nullptr);
      },
      5);

  g_transition.pageShown = 9;
  g_transition.pageComposing = 10;
  StartTransition(TransitionType::Shatter, 1u << 30);
  RenderD3DEffects(0);
  const POINT origin{0, 0};
  bench::Compare(
      "shatter frame", [] { RenderD3DEffects(15); }, "full-plane BlendPlanes",
      [&] {
        BlendPlanes(1, 9, 10, origin, origin, origin, SIZE{1024, 768}, 128, nullptr, 0, 0);
      },
      5);
  DestroyD3DEffectState();
  DestroyDisplayScaler();
  ReleaseDisplayDevice();
  return 0;
}
