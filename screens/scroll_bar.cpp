/*
 * Converts between a list's top row and pixels on a vertical track, using the same unrounded row
 * height both ways so that the painted thumb and a hit on it agree. GetScrollBarPosition takes the
 * bar as const, so its row has no effect until the caller stores it in topRow.
 */
#include "screens/scroll_bar.h"

#include <algorithm>

#include "platform/gdi_draw.h"

namespace {

constexpr uint32_t kGreyPen = 0x808080;
constexpr uint32_t kBlackPen = 0x000000;

// The height of one row in track pixels, unrounded; 0 for a list without rows.
double Unit(const ScrollBar& b) { return b.totalRows > 0 ? double(b.bottom - b.top) / b.totalRows : 0.0; }

}  // namespace

void InitScrollBar(ScrollBar* bar, const RECT& track, int visibleRows, int totalRows) {
  if (!bar) return;
  *bar = ScrollBar{0, visibleRows, totalRows, 0, track.left, track.top, track.right, track.bottom};
}

void PaintScrollBar(const ScrollBar* bar, PlaneId plane, int highlight) {
  if (!bar || bar->hidden || bar->totalRows <= bar->visibleRows) return;
  // With a 100-pixel track from y 50, 20 rows, 5 visible and topRow 4, a row is 5 pixels and the
  // thumb spans 70 to 95.
  const double unit = Unit(*bar);
  const int thumbTop = bar->top + int(bar->topRow * unit);
  const int thumbBottom = thumbTop + int(unit * bar->visibleRows);
  platform::DrawOutlinedRect(PlaneSurface(plane), bar->left, thumbTop, bar->right, thumbBottom,
                             highlight ? kBlackPen : kGreyPen,
                             highlight ? platform::kStockGrayBrush : platform::kStockBlackBrush);
}

int GetScrollBarPosition(const ScrollBar* bar, int y, int force) {
  if (!bar) return 0;
  const double unit = Unit(*bar);
  const int thumbTop = bar->top + int(bar->topRow * unit);
  if (!force && y >= thumbTop && y < thumbTop + int(bar->visibleRows * unit)) return bar->topRow;
  // Without rows there is no unit to divide by: the first row.
  int row = unit > 0 ? int((y - bar->top) / unit) : 0;
  // The upper limit goes first: a list shorter than the view makes it negative, and the max then
  // raises it to 0.
  row = std::min(row, bar->totalRows - bar->visibleRows);
  return std::max(row, 0);
}
