/*
 * Fits the 1024 by 768 game picture to the output and maps points between the two. A change of
 * mode or output size leads to RecalcDisplayScaling, which rewrites the quad and the source
 * rectangle, and the point mappings read just those results and the mode. One global scaler holds
 * this state; without one, the size, mode and mapping calls do nothing.
 */
#include "display/scaler.h"

#include <cmath>
#include <cstdint>
#include <new>

DisplayScaler* g_displayScaler = nullptr;

// Replaces the current scaler, so pointers returned earlier become invalid.
DisplayScaler* CreateDisplayScaler(int mode, int outputWidth, int outputHeight) {
  DestroyDisplayScaler();
  g_displayScaler = new (std::nothrow) DisplayScaler{};
  if (!g_displayScaler) return nullptr;
  g_displayScaler->mode = (mode >= 0 && mode <= 3) ? mode : 0;
  g_displayScaler->outputWidth = outputWidth;
  g_displayScaler->outputHeight = outputHeight;
  RecalcDisplayScaling(g_displayScaler);
  return g_displayScaler;
}

void DestroyDisplayScaler() {
  delete g_displayScaler;
  g_displayScaler = nullptr;
}

void RecalcDisplayScaling(DisplayScaler* s) {
  if (!s) return;
  // Cleared first, so an empty output leaves a zero quad, which ScreenToGame recognises by its
  // zero scale.
  for (ScalerVertex& v : s->vertices) v = {0, 0, 0, 0};
  s->sourceRect = {0, 0, 1024, 768};
  const float ow = float(s->outputWidth), oh = float(s->outputHeight);
  // No output, no quad: the shifts and scales below divide by the output size.
  if (s->outputWidth <= 0 || s->outputHeight <= 0) return;
  const StretchMode mode = StretchMode(s->mode);
  float left, top, right, bottom;
  if (mode == StretchMode::Unscaled) {
    left = (ow - 1024) * 0.5f;
    top = (oh - 768) * 0.5f;
    right = left + 1024;
    bottom = top + 768;
  } else {
    // Pillarbox takes the 4:3 height for the full width. At 1920x1080 that is 1440, too tall, so
    // the quad becomes 1440 wide from 240; at 1280x1024 it is 960, with 32 above. Other modes fill
    // the output.
    const float h = mode == StretchMode::Pillarbox ? 3 * ow / 4 : oh;
    if (oh < h) {
      const float w = 4 * oh / 3;
      left = (ow - w) * 0.5f;
      top = 0;
      right = left + w;
      bottom = oh;
    } else {
      left = 0;
      right = ow;
      top = mode == StretchMode::Pillarbox ? (oh - h) * 0.5f : 0;
      bottom = top + h;
    }
  }
  const float dx = -0.5f * 1024 / ow, dy = -0.5f * 768 / oh;
  s->vertices[0] = {left + dx, top + dy, 0, 0};
  s->vertices[1] = {right + dx, top + dy, 0, 0};
  s->vertices[2] = {right + dx, bottom + dy, 0, 0};
  s->vertices[3] = {left + dx, bottom + dy, 0, 0};
  // Zoom fills the output and crops the source on one axis at most. At 1920x1080 the scale is
  // 1.875 and rows 96 to 672 remain; at 768x768, columns 128 to 896.
  if (mode == StretchMode::Zoom) {
    const float scale = oh * (1.0f / 768);
    if (1024 * scale > ow) {
      const int c = int((1024 * scale - ow) * 0.5f / scale);
      s->sourceRect.left = c;
      s->sourceRect.right = 1024 - c;
    } else if (1024 * scale < ow) {
      const float t = ow / 1024;
      const int c = int((768 * t - oh) * 0.5f / t);
      s->sourceRect.top = c;
      s->sourceRect.bottom = 768 - c;
    }
  }
}

void SetDisplayOutputSize(int width, int height) {
  if (!g_displayScaler) return;
  g_displayScaler->outputWidth = width;
  g_displayScaler->outputHeight = height;
  RecalcDisplayScaling(g_displayScaler);
}

void CycleStretchMode() {
  DisplayScaler* s = g_displayScaler;
  if (!s) return;
  if (s->outputWidth == 1024 && s->outputHeight == 768) return;
  // At 4:3 the other modes look like Full, so the key just toggles. The products are 64-bit to
  // avoid overflow.
  const bool fourThree = int64_t(s->outputWidth) * 3 == int64_t(s->outputHeight) * 4;
  if (fourThree)
    s->mode = s->mode == int(StretchMode::Unscaled) ? int(StretchMode::Full) : int(StretchMode::Unscaled);
  else
    s->mode = (s->mode + 1) % 4;
  RecalcDisplayScaling(s);
}

namespace {

// The quad's size in whole pixels per game pixel; Zoom uses one scale for both axes.
void Scales(const DisplayScaler& s, float* sx, float* sy) {
  *sx = std::trunc(s.vertices[2].x - s.vertices[0].x) / 1024;
  *sy = std::trunc(s.vertices[2].y - s.vertices[0].y) / 768;
  // The cropped axis shows fewer than 1024 or 768 game pixels, so its scale is taken from the
  // uncropped one.
  if (StretchMode(s.mode) == StretchMode::Zoom) {
    if (s.sourceRect.left != 0)
      *sx = *sy;
    else
      *sy = *sx;
  }
}

}  // namespace

void ScreenToGame(int* x, int* y) {
  const DisplayScaler* s = g_displayScaler;
  if (!s || !x || !y) return;
  float sx, sy;
  Scales(*s, &sx, &sy);
  if (!(sx > 0) || !(sy > 0)) {  // nothing shown: every point lies outside the game screen
    *x = -1;
    *y = -1;
    return;
  }
  *x = int((float(*x) - s->vertices[0].x) / sx - 0.5f);
  *y = int((float(*y) - s->vertices[0].y) / sy - 0.5f);
  // Adds back the cropped part. At 1920x1080 in Zoom, y = 540 gives 287, plus 96 is 383. Results
  // are not clamped to the game screen.
  if (StretchMode(s->mode) == StretchMode::Zoom) {
    if (s->sourceRect.left != 0)
      *x += s->sourceRect.left;
    else
      *y += s->sourceRect.top;
  }
}

void GameToScreen(int* x, int* y) {
  const DisplayScaler* s = g_displayScaler;
  if (!s || !x || !y) return;
  float sx, sy;
  Scales(*s, &sx, &sy);
  int gx = *x, gy = *y;
  // The crop comes off before scaling, the reverse of ScreenToGame's order.
  if (StretchMode(s->mode) == StretchMode::Zoom) {
    if (s->sourceRect.left != 0)
      gx -= s->sourceRect.left;
    else
      gy -= s->sourceRect.top;
  }
  *x = int(s->vertices[0].x + float(gx) * sx);
  *y = int(s->vertices[0].y + float(gy) * sy);
}

void MapMouseToGame(int point[2]) {
  if (g_displayScaler && point) ScreenToGame(&point[0], &point[1]);
}
