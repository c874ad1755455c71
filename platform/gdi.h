// The few GDI drawing calls the game makes on a surface's device context: lines and hollow ellipses
// with a solid 2-pixel pen, and the full-width mapping of text in code page 932.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/surface.h"

namespace platform {

// The pen's path runs on pixel edges: a horizontal path at row edge c covers rows c - 1 and c, a
// vertical one columns c - 1 and c. A line from (x0, y0) to (x1, y1) leaves out its end point, as
// MoveToEx and LineTo do. colour is 0x00BBGGRR. Busy or lost surfaces draw nothing.
SurfaceResult DrawPenLine(Surface* surface, int x0, int y0, int x1, int y1, uint32_t colour);
// The outline of the ellipse in the box {left, top, right, bottom}; the box leaves out its right
// column and bottom row, so the path runs on the edges of {left, top, right - 1, bottom - 1}.
SurfaceResult DrawPenEllipse(Surface* surface, int left, int top, int right, int bottom, uint32_t colour);

// LCMapStringA with the full-width flag on code page 932: every ASCII character (space to tilde)
// becomes its full-width form; other characters stay as they are.
std::string ToFullWidth(std::string_view cp932);

}  // namespace platform
