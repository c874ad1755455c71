// Writing image containers and ".fil" masks, for morowa-kit and the tests (the game only writes the
// save thumbnail, through WriteZokfHeader and PackLzssToFile).
#pragma once

#include <cstdint>
#include <vector>

#include "resources/zok.h"

struct ZokFrameImage {
  int32_t width = 0, height = 0, x = 0, y = 0, reserved = 0;
  std::vector<uint8_t> planes;   // the unpacked frame: planes × width × height bytes
  std::vector<uint8_t> palette;  // 8-bit files: 1,024 bytes {blue, green, red, 0}; empty: a grey ramp
};

// Packs bytes with the game's own encoder.
bool PackLzss(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// A whole container: magic kZokfMagic or kZelfMagic, bitsPerPixel 24 or 8 ("ZELF": written as 32).
bool BuildZokFile(uint32_t magic, uint16_t bitsPerPixel, const std::vector<ZokFrameImage>& frames,
                  std::vector<uint8_t>& out);

// A ".fil" mask from its packed rows (height rows of (width + 7) / 8 bytes).
bool BuildFilFile(uint32_t width, uint32_t height, const std::vector<uint8_t>& rows,
                  std::vector<uint8_t>& out);
