// Clearing large state without making it resident: a page that already reads as zero (one never
// written, which the system maps to its shared zero page) is left alone, so that clearing a table
// at game start keeps no memory until the game writes to it.
#pragma once

#include <cstddef>

namespace platform {

// Sets bytes bytes at data to zero, writing only the pages of them that are not zero already.
void ZeroBytes(void* data, size_t bytes);

}  // namespace platform
