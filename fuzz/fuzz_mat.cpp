// ".mat" effect timing tables from any bytes: the reader accepts or refuses without a read past the
// input; a refusal changes nothing, and what it accepts steps within its tables.
#include <cstdint>
#include <cstring>

#include "display/blend.h"
#include "scene/effect_animations.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EffectTable before;
  std::memset(&before, 0x5A, sizeof before);
  EffectTable t = before;
  if (!ReadEffectTable(data, size, &t)) {
    if (std::memcmp(&before, &t, sizeof t) != 0) __builtin_trap();
    return 0;
  }
  if (t.stepCount < 1 || t.stepCount > kEffectMaxSteps) __builtin_trap();
  if ((t.blendMode & MaskAlpha) && t.blendMode != MaskAlpha) __builtin_trap();
  for (int i = 0; i < t.stepCount; ++i)
    if (t.frame[i] < 0 || t.frame[i] >= kEffectMaxFrames || t.ms[i] < 0) __builtin_trap();
  uint8_t again[kMatFileSize];
  WriteEffectTable(t, again);
  EffectTable u;
  if (!ReadEffectTable(again, sizeof again, &u) || std::memcmp(&t, &u, sizeof t) != 0) __builtin_trap();
  return 0;
}
