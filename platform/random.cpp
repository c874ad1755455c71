/*
 * One shared 32-bit linear congruential state; results are its bits 16 to 30, 0..32767.
 */
#include "platform/random.h"

namespace platform {

namespace {
uint32_t g_randomState = 1;
}

void SeedRandom(uint32_t seed) { g_randomState = seed; }

int Random() {
  g_randomState = g_randomState * 214013u + 2531011u;
  return static_cast<int>((g_randomState >> 16) & 0x7FFF);
}

}  // namespace platform
