// The slot file's effect block from any bytes: the effect animations' 947 bytes then the fog's 36.
// A check that accepts lets the load commit without a fault, and the manager then draws and saves
// within its arrays; a refusal changes nothing.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "scene/effect_animations.h"
#include "scene/fog_fairy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    platform::UseTestClock(true, 1000);
    CreateEffectManager();
    CreateFogEffect();
    ready = true;
  }
  const uint8_t* fog = size > kEffectStateFileSize ? data + kEffectStateFileSize : nullptr;
  const size_t fogSize = fog ? size - kEffectStateFileSize : 0;
  std::vector<uint8_t> before(kEffectStateFileSize), after(kEffectStateFileSize);
  SaveEffectState(before.data());
  if (CheckEffectState(data, size)) {
    LoadEffectState(data);
    for (uint32_t step : {0u, 15u, 100000u, 0x80000000u}) {
      platform::AdvanceTestClock(step);
      DrawEffectAnimations(nullptr, nullptr, nullptr);
    }
    SaveEffectState(after.data());
    if (!CheckEffectState(after.data(), after.size())) __builtin_trap();
  } else {
    SaveEffectState(after.data());
    if (before != after) __builtin_trap();
  }
  if (CheckFogState(fog, fogSize)) {
    LoadFogState(fog);
    AdvanceFogEffect(12345);
    int alpha, x, y;
    GetFogDrawState(&alpha, &x, &y);
    if (alpha < 0 || alpha > 255 || x < 0 || x >= kFogTextureWidth || y < 0 || y >= kFogTextureHeight)
      __builtin_trap();
  }
  return 0;
}
