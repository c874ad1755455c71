// Helpers shared by the transition drawing files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/blend.h"
#include "display/geometry.h"
#include "display/planes.h"
#include "platform/surface.h"

namespace transition_detail {

// A plane's pixels, locked for the life of the object (DirectDraw locks never wait: a busy or lost
// surface leaves ok false).
class LockedPlane {
 public:
  explicit LockedPlane(PlaneId plane);
  ~LockedPlane();
  LockedPlane(const LockedPlane&) = delete;
  LockedPlane& operator=(const LockedPlane&) = delete;

  bool ok() const { return pixels_ != nullptr; }
  uint8_t* Row(int y) const { return pixels_ + size_t(y) * size_t(pitch_); }
  int pitch() const { return pitch_; }
  int width = 0, height = 0, bytesPerPixel = 0;

 private:
  platform::Surface* surface_ = nullptr;
  uint8_t* pixels_ = nullptr;
  int pitch_ = 0;
};

// Two or three locked planes of one size and format (the table transitions' precondition).
bool SameShape(const LockedPlane& a, const LockedPlane& b);

// Plain copy of a rectangle between planes (a one-entry blit list: DirectDraw's clipping rules).
void BlitRect(PlaneId dst, PlaneId src, const RECT& srcRect, int x, int y, uint32_t flags = 0);
void CopyWholePlane(PlaneId dst, PlaneId src);

// The display's stretching blit without filtering: dst pixel (x, y) of dstRect takes the source
// pixel srcRect.left + x * srcWidth / dstWidth (rows alike). Both rectangles must be non-empty and
// inside their planes, else 0 and nothing is drawn. dst may be src.
int StretchBlitNearest(PlaneId dst, const RECT& dstRect, PlaneId src, const RECT& srcRect);

// Blend over the whole 1024 x 768 area from (0, 0).
int BlendWhole(PlaneId dst, PlaneId a, PlaneId b, int alpha, const uint8_t* mask = nullptr,
               uint32_t flags = 0, size_t maskBytes = SIZE_MAX);

// An alpha for BlendPlanes: negatives are 0, values past 255 are 255.
inline uint16_t ClampAlpha(long long v) { return uint16_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// The centre rectangle of a zoom step s (0..32) of a W x H plane.
RECT ZoomRect(int width, int height, int s);

}  // namespace transition_detail
