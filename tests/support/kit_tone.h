// A sine tone made by morowa-kit as Ogg Vorbis bytes, for tests that play sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the tone to path (a scratch file) and returns its bytes; empty after ADD_FAILURE.
std::vector<uint8_t> KitTone(const std::string& path, int ms, int freq);
