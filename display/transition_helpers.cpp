/*
 * Gives the transition code direct pixel access, an unfiltered stretch and thin wrappers over the
 * blit and blend calls. LockedPlane holds a surface lock for its own lifetime, and its ok() must
 * be checked before any row is touched. StretchBlitNearest takes the locks and checks both
 * rectangles, then hands raw pointers to StretchRows, which does no checking of its own. The
 * wrappers take no LockedPlane and simply forward their rectangles to BlitOne or BlendPlanes.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "display/transition.h"
#include "display/transition_internal.h"

namespace transition_detail {

// On a missing surface or a failed lock, pixels_ stays null and the sizes stay 0, so ok() is
// false.
LockedPlane::LockedPlane(PlaneId plane) : surface_(PlaneSurface(plane)) {
  if (!surface_) return;
  void* p = nullptr;
  if (platform::LockSurface(surface_, &p, &pitch_) != platform::SurfaceResult::Ok) {
    surface_ = nullptr;
    return;
  }
  pixels_ = static_cast<uint8_t*>(p);
  width = platform::SurfaceWidth(surface_);
  height = platform::SurfaceHeight(surface_);
  bytesPerPixel = platform::SurfaceFormatOf(surface_).bitsPerPixel / 8;
}

LockedPlane::~LockedPlane() {
  // pixels_ is set only after a successful lock, so a failed one is never unlocked.
  if (pixels_) platform::UnlockSurface(surface_);
}

bool SameShape(const LockedPlane& a, const LockedPlane& b) {
  return a.ok() && b.ok() && a.width == b.width && a.height == b.height && a.bytesPerPixel == b.bytesPerPixel;
}

void BlitRect(PlaneId dst, PlaneId src, const RECT& srcRect, int x, int y, uint32_t flags) {
  const RECT to{x, y, x + (srcRect.right - srcRect.left), y + (srcRect.bottom - srcRect.top)};
  BlitOne(dst, src, &srcRect, &to, flags);
}

void CopyWholePlane(PlaneId dst, PlaneId src) {
  BlitRect(dst, src, RECT{0, 0, kTransitionWidth, kTransitionHeight}, 0, 0);
}

namespace {

// Right and bottom are exclusive, so right == w is accepted. Refusing empty rectangles also keeps
// StretchRows from dividing by zero.
bool Inside(const RECT& r, int w, int h) {
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}

void StretchRows(uint8_t* dstBase, int dstPitch, const uint8_t* srcBase, int srcPitch, int bpp, const RECT& d,
                 const RECT& s) {
  const int dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
  std::vector<int> columns(static_cast<size_t>(dw));
  // Source columns are worked out once and reused for every row. Stretching 2 pixels to 4 gives 0,
  // 0, 1, 1; rounding down keeps the index below sw, and the 64-bit product cannot overflow.
  for (int x = 0; x < dw; ++x) columns[size_t(x)] = s.left + int(int64_t(x) * sw / dw);
  for (int y = 0; y < dh; ++y) {
    const int sy = s.top + int(int64_t(y) * sh / dh);
    const uint8_t* in = srcBase + size_t(sy) * srcPitch;
    uint8_t* out = dstBase + size_t(d.top + y) * dstPitch + size_t(d.left) * bpp;
    if (bpp == 4) {
      for (int x = 0; x < dw; ++x) std::memcpy(out + size_t(x) * 4, in + size_t(columns[size_t(x)]) * 4, 4);
    } else {
      for (int x = 0; x < dw; ++x)
        std::memcpy(out + size_t(x) * bpp, in + size_t(columns[size_t(x)]) * bpp, size_t(bpp));
    }
  }
}

}  // namespace

int StretchBlitNearest(PlaneId dst, const RECT& dstRect, PlaneId src, const RECT& srcRect) {
  platform::Surface* ds = PlaneSurface(dst);
  platform::Surface* ss = PlaneSurface(src);
  if (!ds || !ss) return 0;
  if (ds == ss) {
    // One lock; the source rectangle is copied out first so that overlapping areas read the old pixels.
    LockedPlane p(dst);
    if (!p.ok() || !Inside(dstRect, p.width, p.height) || !Inside(srcRect, p.width, p.height)) return 0;
    const int bpp = p.bytesPerPixel, sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    std::vector<uint8_t> copy(size_t(sw) * sh * bpp);
    for (int y = 0; y < sh; ++y)
      std::memcpy(copy.data() + size_t(y) * sw * bpp, p.Row(srcRect.top + y) + size_t(srcRect.left) * bpp,
                  size_t(sw) * bpp);
    // The copy is tightly packed, so its pitch is sw * bpp and its rectangle starts at 0, 0.
    StretchRows(p.Row(0), p.pitch(), copy.data(), sw * bpp, bpp, dstRect, RECT{0, 0, sw, sh});
    return 1;
  }
  LockedPlane s(src), d(dst);
  if (!s.ok() || !d.ok() || s.bytesPerPixel != d.bytesPerPixel) return 0;
  if (!Inside(dstRect, d.width, d.height) || !Inside(srcRect, s.width, s.height)) return 0;
  StretchRows(d.Row(0), d.pitch(), s.Row(0), s.pitch(), d.bytesPerPixel, dstRect, srcRect);
  return 1;
}

int BlendWhole(PlaneId dst, PlaneId a, PlaneId b, int alpha, const uint8_t* mask, uint32_t flags,
               size_t maskBytes) {
  return BlendPlanes(dst, a, b, POINT{0, 0}, POINT{0, 0}, POINT{0, 0},
                     SIZE{kTransitionWidth, kTransitionHeight}, ClampAlpha(alpha), mask, flags, maskBytes);
}

RECT ZoomRect(int width, int height, int s) {
  // Step 16 of a 1024 x 768 plane gives dx 256 and dy 192, so the rectangle runs from (256, 192)
  // to (768, 576). Step 32 gives 512 and 384, which leaves it empty.
  const int dx = width / 64 * s, dy = int(int64_t(height) * s / 64);
  return RECT{dx, dy, width - dx, height - dy};
}

}  // namespace transition_detail
