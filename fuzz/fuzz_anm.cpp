// ".anm" frame-animation files from any bytes: the reader accepts or refuses without a read past
// the input, and what it accepts steps inside the track arrays.
#include <cstdint>
#include <cstring>

#include "scene/animation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static AnimationSlot before;
  AnimationSlot& slot = g_animSlots[2];
  std::memset(&slot, 0, sizeof slot);
  before = slot;
  if (!ReadAnimationFile(data, size, &slot)) {
    if (std::memcmp(&before, &slot, sizeof slot) != 0) __builtin_trap();  // a refusal changes nothing
    return 0;
  }
  if (strnlen(slot.name, sizeof slot.name) >= sizeof slot.name) __builtin_trap();
  for (int t = 0; t < kAnimationTracks; ++t) {
    slot.trackStates[t].running = 1;
    for (uint32_t elapsed : {0u, 1u, 1000u, 0xFFFFFFFFu}) {
      double fade = 0;
      const int step = ComputeAnimationStep(2, t, elapsed, &fade);
      if (step < -1 || step >= kAnimationSteps || !(fade >= -1e9 && fade <= 1.0)) __builtin_trap();
      slot.trackStates[t].step = step < 0 ? 0 : step;
      if (step >= 0 && (slot.tracks[t].frame[step] < 0 || slot.tracks[t].frame[step] >= kAnimationFrames))
        __builtin_trap();
    }
  }
  return 0;
}
