// The small vertical scroll bar beside the backlog's and the scene-replay screen's lists: the thumb
// painted onto the plane being drawn, and a pointer y turned into a top row. The owning screen
// draws the track and arrows from its pictures and writes topRow when it scrolls by other means.
#pragma once

#include <cstdint>

#include "display/planes.h"

struct ScrollBar {
  int32_t hidden;  // while set the bar paints nothing
  int32_t visibleRows;
  int32_t totalRows;
  int32_t topRow;
  int32_t left, top, right, bottom;  // the track, right and bottom exclusive
};

void InitScrollBar(ScrollBar* bar, const RECT& track, int visibleRows, int totalRows);
// The thumb onto plane; highlight while the owner drags it.
void PaintScrollBar(const ScrollBar* bar, PlaneId plane, int highlight);
// The top row that y selects; without force a y on the thumb keeps topRow (a drag starts there).
int GetScrollBarPosition(const ScrollBar* bar, int y, int force);
