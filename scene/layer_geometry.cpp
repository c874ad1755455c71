/*
 * Turns scales, angles and elapsed time into the rectangles a layer is drawn with. UpdateLayerZoom
 * reads the shared zoom clock, StepZoom writes the reached scale, angle and centre into the layer
 * record, and RebuildZoomGeometry then lays the layer out from that record, so the order matters.
 * Layer 0 zooms through a window of its picture, while sprites get a new destination with a
 * matching source. The inset frame runs apart from this, with start times of its own for scroll
 * and move.
 */
#include "scene/layer_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "display/planes.h"
#include "platform/clock.h"
#include "scene/layer_motion.h"
#include "script/scene_instructions.h"

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr double kPi = 3.14159265358979323846;

// Truncation toward zero that stays defined for values outside int (and NaN).
int TruncToInt(double v) {
  // NaN is the one value unequal to itself. It and values beyond the int range are caught here
  // because converting them to int is undefined.
  if (!(v == v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(v);
}

int RoundToInt(double v) { return TruncToInt(std::floor(v + 0.5)); }

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// As Win32's IntersectRect: false (and an empty out) when either rectangle or the overlap is empty.
bool IntersectRect(RECT* out, const RECT& a, const RECT& b) {
  const RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
               a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (a.left >= a.right || a.top >= a.bottom || b.left >= b.right || b.top >= b.bottom || r.left >= r.right ||
      r.top >= r.bottom) {
    *out = {0, 0, 0, 0};
    return false;
  }
  *out = r;
  return true;
}

// Moves the window [lo, lo + size) inside [0, limit); a window larger than the plane is cut to it.
void PushInside(int32_t& lo, int32_t& hi, int size, int limit) {
  if (lo < 0) {
    lo = 0;
    hi = size;
  }
  // The last test serves a window larger than the limit: size 1200 in 1024 gives hi = 1024 and lo
  // = -176, which becomes 0, so the window ends up shorter than size.
  if (hi > limit) {
    hi = limit;
    lo = limit - size;
  }
  if (lo < 0) lo = 0;
}

// Progress of elapsed over duration in 0..1; a zero duration is already at its end.
double Progress(uint32_t elapsed, uint32_t duration) {
  if (elapsed >= duration) return 1.0;
  return double(elapsed) / double(duration);
}

double TweenedAngle(const LayerRecord& l, double p) {
  return l.rotateForward != 0 ? l.angleFrom + p * l.angleDelta : l.angleFrom - p * l.angleDelta;
}

// One axis of the background's zoom centre on its way to the target. The scale ratio makes the
// point under the centre keep its place while the scale changes.
int TweenedCentre(int from, int target, double p, double scaleFrom, double scaleTo, double scale) {
  // At p = 1 the scale equals scaleTo, the ratio is 1 and the centre lands on the target. Halfway
  // from 512 to 712, with the scale going from 1 to 2, it is 512 + 200 * 0.5 * 2 / 1.5 = 645,
  // ahead of the plain midpoint 612.
  if (scaleFrom != scaleTo && target != from && scale != 0.0)
    return TruncToInt(from + (double(target) - from) * p * scaleTo / scale);
  return TruncToInt(from + (double(target) - from) * p);
}

bool IsIdentity(const LayerRecord& l) {
  if (l.scaleX != 1.0 || l.scaleY != 1.0) return false;
  // The angle counts in whole tenths of a degree and full turns drop out, so 360 and 720.04 are
  // unrotated while 0.1 is not.
  const double tenths = std::trunc(l.angle * 10.0);
  return tenths == tenths && std::fmod(tenths, 3600.0) == 0.0;
}

// The layer's tween reached scale, angle and centre for progress p (the end when ended).
void StepZoom(int k, double p, bool ended) {
  LayerRecord& l = g_layers[k];
  if (ended) {
    // Copying the targets, rather than computing them from p, gives an exact 1.0 that IsIdentity
    // can recognise.
    l.scaleX = l.scaleXTo;
    l.scaleY = l.scaleYTo;
    if (l.zoomFadeMode < 0) {
      l.visible = 0;
      l.fillColour = l.zoomFadeMode == -1 ? 0 : kWhite;
      l.imageName[0] = 0;
    }
    l.zooming = 0;
    if (k == 0) g_backgroundZoomCentre = g_backgroundZoomTarget;
  } else {
    l.scaleX = l.scaleXFrom + (l.scaleXTo - l.scaleXFrom) * p;
    l.scaleY = l.scaleYFrom + (l.scaleYTo - l.scaleYFrom) * p;
    if (k == 0) {
      // The scales must be stepped first, because the centre is corrected by the scale of this
      // same moment.
      g_backgroundZoomCentre.x =
          TweenedCentre(l.centreXFrom, g_backgroundZoomTarget.x, p, l.scaleXFrom, l.scaleXTo, l.scaleX);
      g_backgroundZoomCentre.y =
          TweenedCentre(l.centreYFrom, g_backgroundZoomTarget.y, p, l.scaleYFrom, l.scaleYTo, l.scaleY);
    }
  }
  if (k != 0 && l.angleDelta != 0.0) l.angle = TweenedAngle(l, p);
}

void RebuildZoomGeometry(int k) {
  LayerRecord& l = g_layers[k];
  if (IsIdentity(l)) {
    l.transformed = 0;
    if (k != 0) {
      // A sprite back at its plain size and angle needs no second picture, so its transform mask
      // and plane are given back.
      std::free(l.transformMaskAlloc);
      l.transformMaskAlloc = nullptr;
      l.transformMask = nullptr;
      FreePlane(kLayerTransformPlaneBase + k);
    }
    return;
  }
  l.transformed = 1;
  if (k == 0)
    ZoomBackground(l.scaleX, l.scaleY, g_backgroundZoomCentre.x, g_backgroundZoomCentre.y);
  else
    LayoutSpriteTransform(k - 1, l.scaleX, l.scaleY, l.angle);
  if (l.geometryValid) l.rerender = 1;
}

}  // namespace

// Edges are rounded, not the size, so the width depends on the position: 1..4 at 1.5 becomes 2..6,
// 4 wide, though 3 * 1.5 would round to 5.
void ScaleRect(const RECT& in, RECT* out, double sx, double sy) {
  *out = {RoundToInt(in.left * sx), RoundToInt(in.top * sy), RoundToInt(in.right * sx),
          RoundToInt(in.bottom * sy)};
}

void ZoomBackground(double sx, double sy, int cx, int cy) {
  LayerRecord& bg = g_layers[0];
  RECT scaled;
  ScaleRect(bg.srcRect, &scaled, sx, sy);
  const int64_t ws = int64_t(scaled.right) - scaled.left, hs = int64_t(scaled.bottom) - scaled.top;
  if (ws <= 0 || hs <= 0) {
    bg.geometryValid = 0;
    return;
  }
  // The larger the scaled picture, the smaller the window that fills the screen: a source 1024
  // wide at scale 2 gives 1024 / 2048 * 1024 = 512.
  const int vw = TruncToInt(double(kScreenWidth) / double(ws) * Width(bg.srcRect));
  const int vh = TruncToInt(double(kScreenHeight) / double(hs) * Height(bg.srcRect));
  if (vw <= 0 || vh <= 0) {
    bg.geometryValid = 0;
    return;
  }
  RECT& z = bg.zoomSrcRect;
  z.left = TruncToInt(double(bg.srcRect.left) - (vw >> 1) + cx);
  z.top = TruncToInt(double(bg.srcRect.top) - (vh >> 1) + cy);
  z.right = TruncToInt(double(z.left) + vw);
  z.bottom = TruncToInt(double(z.top) + vh);
  // Without a picture (a fill-colour background) the window stays within the screen-sized page.
  int w = 0, h = 0;
  if (!GetPlaneSize(kBackgroundPlane, &w, &h) || w <= 0 || h <= 0) {
    w = kScreenWidth;
    h = kScreenHeight;
  }
  // Near an edge the window slides and the centre is not kept: cx 100 with vw 512 and a source
  // starting at 0 gives -156..356, which becomes 0..512.
  PushInside(z.left, z.right, vw, w);
  PushInside(z.top, z.bottom, vh, h);
  bg.zoomDstRect = {0, 0, kScreenWidth, kScreenHeight};
  bg.geometryValid = 1;
}

void LayoutSpriteTransform(int spriteIndex, double sx, double sy, double angle) {
  if (spriteIndex < 0 || spriteIndex >= kSpriteCount) return;
  LayerRecord& l = g_layers[spriteIndex + 1];
  l.zoomSrcRect = l.srcRect;
  RECT scaled;
  ScaleRect(l.srcRect, &scaled, sx, sy);
  const int ws = TruncToInt(double(scaled.right) - scaled.left),
            hs = TruncToInt(double(scaled.bottom) - scaled.top);
  const RECT& d = l.dstRect;
  int left, top;
  if (g_layerZoomPivot == 1) {
    // The corner's distance from the zoom centre is scaled: d.left 300, centre 512 and sx 0.5 give
    // 300 + 106 = 406, now 106 from the centre instead of 212.
    left = TruncToInt(d.left - std::trunc((double(d.left) - g_spriteZoomCentre.x) * (1.0 - sx)));
    top = TruncToInt(d.top - std::trunc((double(d.top) - g_spriteZoomCentre.y) * (1.0 - sy)));
  } else {
    left = TruncToInt(double(d.left) + (Width(d) >> 1) - (ws >> 1));
    top = d.top;
  }
  RECT z{left, top, TruncToInt(double(left) + ws), TruncToInt(double(top) + hs)};
  const bool rotated = angle != 0.0;
  if (rotated) {
    // The four corners turn about the middle of the scaled rectangle, and z becomes the upright
    // box around them. At 90 degrees a 200 by 100 sprite gets a box 100 by 200.
    const double a = angle * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    const double mx = (double(z.left) + z.right) / 2.0, my = (double(z.top) + z.bottom) / 2.0;
    const double xs[] = {double(z.left), double(z.right)}, ys[] = {double(z.top), double(z.bottom)};
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (double x : xs)
      for (double y : ys) {
        const double rx = mx + (x - mx) * c - (y - my) * s, ry = my + (x - mx) * s + (y - my) * c;
        minX = std::fmin(minX, rx), maxX = std::fmax(maxX, rx);
        minY = std::fmin(minY, ry), maxY = std::fmax(maxY, ry);
      }
    z = {RoundToInt(minX), RoundToInt(minY), RoundToInt(maxX), RoundToInt(maxY)};
    l.pivotX = double(Width(z) / 2);
    l.pivotY = double(Height(z) / 2);
    l.srcHalfWidth = Width(l.zoomSrcRect) / 2.0;
    l.srcHalfHeight = Height(l.zoomSrcRect) / 2.0;
  }
  l.zoomDstRect = z;
  // A layer scaled to nothing, or wholly off the screen, has no transformed picture to draw; the
  // empty test also guards the divisions below.
  static const RECT screen{0, 0, kScreenWidth, kScreenHeight};
  RECT clip;
  if (!IntersectRect(&clip, z, screen)) {
    l.geometryValid = 0;
    return;
  }
  if (!rotated) {
    RECT& src = l.zoomSrcRect;
    const double dw = Width(z), dh = Height(z), sw = Width(src), sh = Height(src);
    // The source loses the same share as the destination: a box 400 wide starting at -100, with a
    // source 200 wide, drops 100 / 400 * 200 = 50 source columns on the left.
    const RECT from = src;
    src.left = from.left + TruncToInt((clip.left - z.left) / dw * sw);
    src.right = from.right - TruncToInt((z.right - clip.right) / dw * sw);
    src.top = from.top + TruncToInt((clip.top - z.top) / dh * sh);
    src.bottom = from.bottom - TruncToInt((z.bottom - clip.bottom) / dh * sh);
  } else {
    // A turned sprite keeps its whole source and has its pivot moved instead. Where the left is
    // cut, clip.left is 0 and z.left negative: a pivot of 100 in a box at -40 becomes 60, measured
    // from the clipped corner. A cut on the right or bottom leaves that corner in place.
    if (clip.left != z.left) l.pivotX += z.left;
    if (clip.top != z.top) l.pivotY += z.top;
  }
  l.zoomDstRect = clip;
  l.geometryValid = 1;
}

int UpdateLayerZoom() {
  LayerClock& c = g_layerZoomClock;
  uint32_t e;
  if (!ElapsedPastClockDelay(
          c, [](const LayerRecord& l) { return l.transformed != 0; }, &e))
    return 0;
  for (int k = 0; k < kLayerCount; ++k) {
    LayerRecord& l = g_layers[k];
    // A hidden layer gives up its tween, otherwise it would keep the clock active.
    if (!l.visible) {
      l.zooming = 0;
      continue;
    }
    if (!l.zooming || e < l.zoomDelayMs) continue;
    const uint32_t into = e - l.zoomDelayMs;
    const bool ended = into >= l.zoomMs;
    StepZoom(k, ended ? 1.0 : LayerEasing(c.easing, Progress(into, l.zoomMs)), ended);
    RebuildZoomGeometry(k);
  }
  bool anyZooming = false;
  for (const LayerRecord& l : g_layers) anyZooming = anyZooming || l.zooming;
  if (!anyZooming) c.active = 0;
  return 1;
}

void UpdateInsetFrame() {
  InsetFrame& f = g_insetFrame;
  if (!f.shown) return;
  const uint32_t now = platform::NowMs();
  if (f.scrolling) {
    const uint32_t e = now - f.scrollStartMs;
    const double t = Progress(e, f.scrollMs);
    RECT& s = f.srcRect;
    // The scroll takes its size from the destination and the move below takes its size from the
    // source, so the move sees a window the scroll has already updated.
    const int w = Width(f.dstRect), h = Height(f.dstRect);
    s.left = TruncToInt(f.scrollFromX + std::trunc(f.scrollDx * t));
    s.top = TruncToInt(f.scrollFromY + std::trunc(t * f.scrollDy));
    s.right = TruncToInt(double(s.left) + w);
    s.bottom = TruncToInt(double(s.top) + h);
    // The window never leaves the picture, so no draw reads beyond plane 2034 or its mask.
    const int pw = Width(f.pictureRect), ph = Height(f.pictureRect);
    if (pw > 0 && ph > 0 && w > 0 && h > 0) {
      PushInside(s.left, s.right, w, pw);
      PushInside(s.top, s.bottom, h, ph);
    }
    if (e >= f.scrollMs) f.scrolling = 0;
  }
  if (f.moving) {
    const uint32_t e = now - f.moveStartMs;
    const double p = LayerEasing(f.easing, Progress(e, f.moveMs));
    RECT& d = f.dstRect;
    const int w = Width(f.srcRect), h = Height(f.srcRect);
    d.left = TruncToInt(f.moveFromX + std::trunc(f.moveDx * p));
    d.top = TruncToInt(f.moveFromY + std::trunc(p * f.moveDy));
    d.right = TruncToInt(double(d.left) + w);
    d.bottom = TruncToInt(double(d.top) + h);
    if (e >= f.moveMs) {
      f.moving = 0;
      if (f.fadeMode == -1) f.shown = 0;
    }
  }
}

bool InsetFrameMaskSize(int* width, int* rows) {
  const InsetFrame& f = g_insetFrame;
  int w = 0, h = 0;
  if (!GetPlaneSize(kInsetFramePlane, &w, &h) || w != f.pictureInfo.width) return false;
  *width = w;
  *rows = std::min(h, f.pictureInfo.height);
  return true;
}

// A frame that isn't shown counts as still even with a flag set, since UpdateInsetFrame would not
// advance it and the wait could not end.
int IsInsetFrameMoving() {
  return g_insetFrame.shown && (g_insetFrame.moving || g_insetFrame.scrolling) ? 1 : 0;
}
