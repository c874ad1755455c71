// The rectangle, point and size records that the drawing routines pass around, laid out as the
// Windows records they stand for (32-bit fields; right and bottom exclusive).
#pragma once

#include <cstdint>

struct RECT {
  int32_t left, top, right, bottom;
};

struct POINT {
  int32_t x, y;
};

struct SIZE {
  int32_t cx, cy;
};
