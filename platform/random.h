// The C runtime's rand as the game's compiler shipped it, so that seeded sequences match.
#pragma once

#include <cstdint>

namespace platform {

void SeedRandom(uint32_t seed);
int Random();  // 0..0x7FFF
constexpr int kRandomMax = 0x7FFF;

}  // namespace platform
