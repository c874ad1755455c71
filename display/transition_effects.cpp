// The transitions built from blends, zooms, pushes, rotations, noise and waves (types 21..46), and
// the noise cross-fade and wave distortion that the screen effects use as well.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "display/blend.h"
#include "display/transition.h"
#include "display/transition_internal.h"
#include "platform/random.h"

using transition_detail::BlendWhole;
using transition_detail::BlitRect;
using transition_detail::ClampAlpha;
using transition_detail::CopyWholePlane;
using transition_detail::LockedPlane;
using transition_detail::StretchBlitNearest;
using transition_detail::ZoomRect;

namespace {

// Block edge in pixels for each step: it grows from 12 to 48 at step 8, then shrinks to 8 at step
// 17. Entry 0 must never reach the loops, which advance by this value; steps 0 and 18 return
// before the lookup.
constexpr int kMosaicBlocks[18] = {0, 12, 16, 20, 24, 28, 32, 40, 48, 40, 36, 32, 28, 24, 20, 16, 12, 8};

bool OutputSize(int* W, int* H) { return GetPlaneSize(kTransitionOutputPlane, W, H) != 0; }

// A rule picture covers the output when it has at least its width and height.
bool RuleCovers(const uint8_t* rule, int ruleWidth, int ruleHeight, int W, int H) {
  return rule && ruleWidth >= W && ruleHeight >= H && W > 0 && H > 0;
}

// The copy through memcpy allows a pixel at any alignment. A 16-bit pixel comes back widened, with
// its upper half zero.
uint32_t ReadPixel(const uint8_t* p, int bpp) {
  if (bpp == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

// Steps 0 and 18 are plain copies of third and src. Between them each block of dst is filled with
// the colour of src's pixel at the block's top left corner.
int TransitionMosaic(PlaneId dst, PlaneId src, PlaneId third, int step) {
  step = std::clamp(step, 0, 18);
  if (step == 0) {
    CopyWholePlane(dst, third);
    return PlaneSurface(dst) && PlaneSurface(third) ? 1 : 0;
  }
  if (step == 18) {
    CopyWholePlane(dst, src);
    return PlaneSurface(dst) && PlaneSurface(src) ? 1 : 0;
  }
  platform::Surface* d = PlaneSurface(dst);
  // The fills run while src is locked, so the two planes must not share a surface.
  if (!d || d == PlaneSurface(src)) return 0;
  LockedPlane s(src);
  if (!s.ok() || s.bytesPerPixel != platform::SurfaceFormatOf(d).bitsPerPixel / 8) return 0;
  const int W = platform::SurfaceWidth(d), H = platform::SurfaceHeight(d), e = kMosaicBlocks[step];
  for (int y = 0; y < H; y += e)
    for (int x = 0; x < W; x += e) {
      if (x >= s.width || y >= s.height) continue;
      const uint32_t colour = ReadPixel(s.Row(y) + size_t(x) * s.bytesPerPixel, s.bytesPerPixel);
      // Blocks at the right and bottom edges are cut to the plane: with 40-pixel blocks on
      // 1024x768 the last column is 24 wide and the last row 8 high.
      const platform::SurfaceRect r{x, y, std::min(x + e, W), std::min(y + e, H)};
      platform::FillSurfaceRect(d, &r, colour);
    }
  return 1;
}

int TransitionZoomCrossfade(PlaneId newPlane, PlaneId oldPlane, int step) {
  int W = 0, H = 0;
  if (!OutputSize(&W, &H) || !CreatePlane(kTransitionWorkPlane, kTransitionWidth, kTransitionHeight))
    return 0;
  // s runs from 32 down to 0 as the step rises, and the new picture's weight rises with it in
  // eighths: step 16 gives s = 16 and weight 128.
  const int s = 32 - std::clamp(step, 0, 32);
  int ww = 0, wh = 0;
  GetPlaneSize(kTransitionWorkPlane, &ww, &wh);
  if (!StretchBlitNearest(kTransitionWorkPlane, RECT{0, 0, ww, wh}, newPlane, ZoomRect(W, H, s))) {
    // If the zoom fails, the output still gets a whole picture, the old one.
    CopyWholePlane(kTransitionOutputPlane, oldPlane);
    return 0;
  }
  return BlendWhole(kTransitionOutputPlane, oldPlane, kTransitionWorkPlane, (32 - s) * 8);
}

// A hard cut per pixel, without blending. Forward, rule bytes below the threshold show the new
// page; in reverse, bytes above it do, and DrawStep passes a falling threshold. Bytes of 255
// (forward) or 0 (reverse) therefore stay old until the end of the transition copies the whole new
// page.
int TransitionRuleSweep(const uint8_t* rule, int ruleWidth, int ruleHeight, PlaneId newPlane,
                        PlaneId oldPlane, int threshold, int reverse) {
  int W = 0, H = 0;
  if (!OutputSize(&W, &H) || !RuleCovers(rule, ruleWidth, ruleHeight, W, H)) return 0;
  LockedPlane n(newPlane), o(oldPlane), d(kTransitionOutputPlane);
  if (!transition_detail::SameShape(d, n) || !transition_detail::SameShape(d, o)) return 0;
  const int bpp = d.bytesPerPixel;
  for (int y = 0; y < H; ++y) {
    // Rows are ruleWidth apart, so a rule wider than the output is read from its top left corner.
    const uint8_t* r = rule + size_t(y) * ruleWidth;
    uint8_t* out = d.Row(y);
    const uint8_t* a = n.Row(y);
    const uint8_t* b = o.Row(y);
    for (int x = 0; x < W; ++x) {
      const bool turned = reverse ? threshold < r[x] : r[x] < threshold;
      std::memcpy(out + size_t(x) * bpp, (turned ? a : b) + size_t(x) * bpp, size_t(bpp));
    }
  }
  return 1;
}

// Builds the frame in the work plane: a zoomed, b blended over it, then a laid over the result
// through the rule. DrawStep swaps the pages along with the direction, so a is the new page for
// direction 0 and the old one for 1.
int TransitionMaskedZoom(PlaneId a, PlaneId b, int step, const uint8_t* rule, int ruleWidth, int ruleHeight,
                         int direction) {
  int W = 0, H = 0, aw = 0, ah = 0;
  if (!OutputSize(&W, &H) || !GetPlaneSize(a, &aw, &ah)) return 0;
  // The blend reads the rule with the picture's width as its stride.
  if (!RuleCovers(rule, ruleWidth, ruleHeight, W, H) || ruleWidth != aw) return 0;
  if (!CreatePlane(kTransitionWorkPlane, kTransitionWidth, kTransitionHeight)) return 0;
  int s = std::clamp(step, 0, 32);
  // Direction 0 lets b fade out, any other lets it fade in: at step 8, b weighs 192 in direction 0
  // and 64 in the other.
  if (direction == 0) s = 32 - s;
  int ww = 0, wh = 0;
  GetPlaneSize(kTransitionWorkPlane, &ww, &wh);
  if (!StretchBlitNearest(kTransitionWorkPlane, RECT{0, 0, ww, wh}, a, ZoomRect(W, H, s))) {
    CopyWholePlane(kTransitionOutputPlane, b);
    return 0;
  }
  BlendWhole(kTransitionWorkPlane, kTransitionWorkPlane, b, 8 * s);
  return BlendWhole(kTransitionOutputPlane, kTransitionWorkPlane, a, 0, rule, MaskAlpha,
                    size_t(ruleWidth) * size_t(ruleHeight));
}

int TransitionPushHorizontal(int offset, PlaneId a, PlaneId b) {
  int W = 0, H = 0;
  if (!OutputSize(&W, &H)) return 0;
  offset = std::clamp(offset, 0, W);
  if (offset < W) BlitRect(kTransitionOutputPlane, b, RECT{offset, 0, W, H}, 0, 0);
  if (offset > 0) BlitRect(kTransitionOutputPlane, a, RECT{0, 0, offset, H}, W - offset, 0);
  return PlaneSurface(a) && PlaneSurface(b) ? 1 : 0;
}

int TransitionPushVertical(int offset, PlaneId a, PlaneId b) {
  int W = 0, H = 0;
  if (!OutputSize(&W, &H)) return 0;
  offset = std::clamp(offset, 0, H);
  // The same scheme by rows: at offset 192 of 768, b's rows from 192 on move to the top and a's
  // first 192 rows start at row 576.
  if (offset < H) BlitRect(kTransitionOutputPlane, b, RECT{0, offset, W, H}, 0, 0);
  if (offset > 0) BlitRect(kTransitionOutputPlane, a, RECT{0, 0, W, offset}, 0, H - offset);
  return PlaneSurface(a) && PlaneSurface(b) ? 1 : 0;
}

// Works backwards from each output pixel to its source pixel around the centre, so the turned
// picture has no holes. The same surface in both roles is refused, because pixels would be read
// after being overwritten.
int RotatePlane(PlaneId dst, PlaneId src, int angleDegrees, int wrap) {
  if (PlaneSurface(dst) == PlaneSurface(src)) return 0;
  LockedPlane s(src), d(dst);
  if (!s.ok() || !d.ok() || s.bytesPerPixel != d.bytesPerPixel) return 0;
  const double theta = angleDegrees * 3.14159265358979323846 / 180.0;
  // Fixed point with 10 fraction bits, undone by the shifts below. At 90 degrees c is 0 and sn
  // 1024, so output pixel (512, 0) of a 1024x768 plane reads source pixel (896, 384).
  const int64_t c = int64_t(1024.0 * std::cos(theta)), sn = int64_t(1024.0 * std::sin(theta));
  const int W = d.width, H = d.height, bpp = d.bytesPerPixel;
  for (int y = 0; y < H; ++y) {
    uint8_t* out = d.Row(y);
    const int64_t yd = y - H / 2;
    for (int x = 0; x < W; ++x) {
      const int64_t xd = x - W / 2;
      int64_t sx = W / 2 + ((c * xd - sn * yd) >> 10);
      int64_t sy = H / 2 + ((sn * xd + c * yd) >> 10);
      // One period is enough at 1024x768: no corner lies more than 640 pixels from the centre, so
      // sy stays within -256..1024.
      if (wrap) {
        if (sx < 0)
          sx += W;
        else if (sx >= W)
          sx -= W;
        if (sy < 0)
          sy += H;
        else if (sy >= H)
          sy -= H;
      }
      uint8_t* px = out + size_t(x) * bpp;
      // Also catches a source smaller than dst; such pixels become zero.
      if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height)
        std::memset(px, 0, size_t(bpp));
      else
        std::memcpy(px, s.Row(int(sy)) + size_t(sx) * bpp, size_t(bpp));
    }
  }
  return 1;
}

int TransitionNoiseCrossfade(int alpha, PlaneId dst, PlaneId newPlane, PlaneId oldPlane) {
  alpha = std::min(alpha, 255);
  // Nothing is drawn here, so dst keeps its contents although the call reports success.
  if (alpha <= 0) return 1;
  if (!BlendWhole(dst, oldPlane, newPlane, alpha)) return 0;
  int W = 0, H = 0;
  GetPlaneSize(dst, &W, &H);
  // The jitter is widest halfway and vanishes at both ends: alpha 128 gives a spread of 128, alpha
  // 1 or 255 a spread of 1, which means no shift. With alpha held to 1..255 the spread is never 0,
  // so the remainder below is defined.
  const int spread = alpha <= 127 ? alpha : 256 - alpha;
  static std::vector<RECT> rows, targets;
  static std::vector<BlitEntry> list;
  // All sizes are set before the loop because the list entries keep pointers into rows and
  // targets. The extra list entry holds the end mark.
  rows.resize(size_t(H)), targets.resize(size_t(H)), list.resize(size_t(H) + 1);
  for (int y = 0; y < H; ++y) {
    const int r = platform::Random() % spread - spread / 2;
    rows[size_t(y)] = RECT{0, y, W, y + 1};
    targets[size_t(y)] = RECT{r, y, W + r, y + 1};
    list[size_t(y)] = BlitEntry{dst, dst, &rows[size_t(y)], &targets[size_t(y)], 0};
  }
  list[size_t(H)] = BlitEntry{kEndOfBlitList, 0, nullptr, nullptr, 0};
  BlitList(list.data());
  return 1;
}

// Each line loses up to amplitude pixels at one end, following a sine, and the rest is stretched
// back to full length, so no gap opens at the edges.
int WaveDistortPlane(PlaneId dst, PlaneId src, int vertical, int amplitude, int phase) {
  platform::Surface* ds = PlaneSurface(dst);
  platform::Surface* ss = PlaneSurface(src);
  if (!ds || !ss) return 0;
  const bool same = ds == ss;
  LockedPlane d(dst);
  if (!d.ok()) return 0;
  // The same plane in both roles is read from a copy of each line.
  std::optional<LockedPlane> s;
  // Locked only when it is a different surface, so one surface is not locked twice.
  if (!same) s.emplace(src);
  const LockedPlane& from = same ? d : *s;
  if (!from.ok() || from.bytesPerPixel != d.bytesPerPixel || from.width < d.width || from.height < d.height)
    return 0;
  const int W = d.width, H = d.height, bpp = d.bytesPerPixel;
  const int lines = vertical ? W : H, along = vertical ? H : W;
  // Two full waves fit across the lines; with 768 rows, a phase 384 higher gives the same picture.
  const double k = 4.0 * 3.14159265358979323846 / lines;
  std::vector<uint8_t> line(size_t(along) * bpp);
  for (int i = 0; i < lines; ++i) {
    // In double: a phase that has run on for days (or comes from a save) must not overflow.
    int h = int(std::sin((double(phase) + i) * k) * amplitude);
    // Keeps the shift shorter than the line, so at least one pixel remains to stretch.
    h %= along;
    // With 1024 pixels and h = 100 the segment is 100..1023, n = 924; with h = -100 it is 0..923.
    const int lo = std::max(h, 0), hi = std::min(along + h, along), n = hi - lo;
    if (n <= 0) continue;
    // The source segment, then stretched over the whole line (nearest pixel).
    for (int j = 0; j < n; ++j) {
      const uint8_t* px = vertical ? from.Row(lo + j) + size_t(i) * bpp : from.Row(i) + size_t(lo + j) * bpp;
      std::memcpy(line.data() + size_t(j) * bpp, px, size_t(bpp));
    }
    for (int j = 0; j < along; ++j) {
      const uint8_t* px = line.data() + size_t(int64_t(j) * n / along) * bpp;
      uint8_t* out = vertical ? d.Row(j) + size_t(i) * bpp : d.Row(i) + size_t(j) * bpp;
      std::memcpy(out, px, size_t(bpp));
    }
  }
  return 1;
}
