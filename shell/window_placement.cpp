/*
 * Finds where a framed window goes by working in outer coordinates, with the frame's thickness
 * added to the client size. A position that already fits one work area returns early; otherwise
 * one area is chosen, the client is shrunk if needed, and only then is the position settled, since
 * centring and clamping depend on the final outer size.
 */
#include "shell/window_placement.h"

#include <algorithm>

namespace {

int64_t Overlap(const platform::Rect& a, int64_t left, int64_t top, int64_t right, int64_t bottom) {
  int64_t w = std::min<int64_t>(a.right, right) - std::max<int64_t>(a.left, left);
  int64_t h = std::min<int64_t>(a.bottom, bottom) - std::max<int64_t>(a.top, top);
  return (w > 0 && h > 0) ? w * h : 0;
}

int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

FramedPlacement PlaceFramedWindow(const std::vector<platform::Rect>& workAreas, int preferred,
                                  int64_t storedX, int64_t storedY, int clientWidth, int clientHeight,
                                  const platform::Rect& frame) {
  // The frame must have been measured around this same client size, or the thickness comes out
  // wrong.
  const int64_t frameWidth = int64_t{frame.right} - frame.left - clientWidth;
  const int64_t frameHeight = int64_t{frame.bottom} - frame.top - clientHeight;
  FramedPlacement p{ClampToInt(storedX), ClampToInt(storedY), std::max(clientWidth, 1),
                    std::max(clientHeight, 1)};
  if (workAreas.empty()) return p;

  int64_t outerW = p.clientWidth + frameWidth, outerH = p.clientHeight + frameHeight;
  int best = -1;
  int64_t bestOverlap = 0;
  for (size_t i = 0; i < workAreas.size(); ++i) {
    const platform::Rect& a = workAreas[i];
    if (storedX >= a.left && storedY >= a.top && storedX + outerW <= a.right && storedY + outerH <= a.bottom)
      return p;  // wholly on this work area
    int64_t o = Overlap(a, storedX, storedY, storedX + outerW, storedY + outerH);
    // Strictly greater, so a tie keeps the earlier area and no overlap at all leaves best at -1.
    if (o > bestOverlap) {
      bestOverlap = o;
      best = int(i);
    }
  }
  const bool centre = best < 0;
  if (centre) best = (preferred >= 0 && size_t(preferred) < workAreas.size()) ? preferred : 0;
  const platform::Rect& area = workAreas[size_t(best)];

  // Shrink to the work area, keeping 4:3 (the client sizes the game offers are all 4:3).
  const int64_t roomW = std::max<int64_t>(int64_t{area.right} - area.left - frameWidth, 64);
  const int64_t roomH = std::max<int64_t>(int64_t{area.bottom} - area.top - frameHeight, 48);
  if (p.clientWidth > roomW || p.clientHeight > roomH) {
    // Room of 1904 x 1001 gives min(1904, 1334) = 1334, then a height of 1000; rounding down keeps
    // both within the room.
    const int64_t w = std::min<int64_t>(roomW, roomH * 4 / 3);
    p.clientWidth = int(w);
    p.clientHeight = int(w * 3 / 4);
    outerW = p.clientWidth + frameWidth;
    outerH = p.clientHeight + frameHeight;
  }
  int64_t x = storedX, y = storedY;
  if (centre) {
    x = int64_t{area.left} + (int64_t{area.right} - area.left - outerW) / 2;
    y = int64_t{area.top} + (int64_t{area.bottom} - area.top - outerH) / 2;
  }
  // The inner max keeps the upper bound from falling below the lower, which std::clamp forbids; an
  // oversized window sits at the area's left edge.
  x = std::clamp<int64_t>(x, area.left, std::max<int64_t>(area.left, area.right - outerW));
  y = std::clamp<int64_t>(y, area.top, std::max<int64_t>(area.top, area.bottom - outerH));
  p.x = int(x);
  p.y = int(y);
  return p;
}
