// Where the game window goes, from the stored settings and the monitors the display reports. Pure,
// so that every stored value (however damaged) can be tried against any monitor layout.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window.h"

struct FramedPlacement {
  int x, y;                       // the outer top-left (frame included)
  int clientWidth, clientHeight;  // the client size, shrunk to fit when needed
};

// frame: the outer rectangle around a client at (0, 0) (left and top are negative or 0).
// The stored outer position is kept when the whole window lies in one work area. Otherwise the
// window goes into the work area it overlaps most, or the preferred monitor's when it overlaps
// none, moved as little as needed; a window larger than that work area is shrunk to it, keeping its
// 4:3 shape. Without work areas the stored values stand.
FramedPlacement PlaceFramedWindow(const std::vector<platform::Rect>& workAreas, int preferred,
                                  int64_t storedX, int64_t storedY, int clientWidth, int clientHeight,
                                  const platform::Rect& frame);
