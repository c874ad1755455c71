// Small image-container files for tests: solid 24-bit pictures, 8-bit masks from a function, and
// the container bytes, written by the same code as morowa-kit's "zok encode".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "resources/zok_writer.h"

// A picture of one colour 0x00RRGGBB, placed at (x, y).
inline ZokFrameImage SolidPicture(int w, int h, uint32_t rgb, int x = 0, int y = 0) {
  ZokFrameImage f;
  f.width = w, f.height = h, f.x = x, f.y = y;
  const size_t n = size_t(w) * h;
  f.planes.resize(3 * n);
  for (size_t i = 0; i < n; ++i)
    f.planes[i] = uint8_t(rgb), f.planes[n + i] = uint8_t(rgb >> 8), f.planes[2 * n + i] = uint8_t(rgb >> 16);
  return f;
}

inline ZokFrameImage MaskPicture(int w, int h, const std::function<uint8_t(int, int)>& value) {
  ZokFrameImage f;
  f.width = w, f.height = h;
  f.planes.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.planes[size_t(y) * w + x] = value(x, y);
  return f;
}

// A "ZOKF" file of the frames: 24 bits for pictures, 8 for masks.
inline std::vector<uint8_t> ZokBytes(uint16_t bits, const std::vector<ZokFrameImage>& frames) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(BuildZokFile(kZokfMagic, bits, frames, out));
  return out;
}
