// The screen's pixel format, blit lists, BlendPlanes (the one compositing call), coverage masks
// painted in a text colour, and small operations on planes and masks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry.h"
#include "display/planes.h"

struct PixelFormat {
  uint32_t rMask, gMask, bMask;  // at 16 bits per pixel each mask is doubled (mask * 0x10001)
  uint8_t bRightShift, gRightShift, rRightShift;
  uint8_t bLeftShift, gLeftShift, rLeftShift;
};

extern PixelFormat g_pixelFormat;

struct BlitEntry {
  PlaneId dstPlane;  // −1 the back buffer, −2 ends the list
  PlaneId srcPlane;
  const RECT* srcRect;
  const RECT* dstRect;  // left, top: the target point; right, bottom: the far edge of the target area
  uint32_t flags;
};

enum BlendFlags : uint32_t {
  ColourKey = 1,
  MaskAlpha = 2,
  Additive = 4,
};

constexpr uint32_t kBlitColourKey = 1;              // BlitList: the source's colour key is transparent
constexpr uint32_t kStretchBlitColourKey = 0x2000;  // StretchBlitList: colour-keyed stretch

extern const uint32_t g_textColours[48];  // 0x00RRGGBB

struct MaskRectBackup {
  RECT rect;
  int stride;
  uint8_t* savedBytes;
  uint8_t* buffer;
};

int ReadPixelFormat(const platform::Surface* primary, PixelFormat* out);
void BlitList(const BlitEntry* list);
void StretchBlitList(const BlitEntry* list);
// A list of one entry.
void BlitOne(PlaneId dst, PlaneId src, const RECT* srcRect, const RECT* dstRect, uint32_t flags = 0);
void StretchBlitOne(PlaneId dst, PlaneId src, const RECT* srcRect, const RECT* dstRect, uint32_t flags = 0);

// destination = (A * (256 - alpha) + B * alpha) / 256 per channel. With MaskAlpha the alpha of a
// pixel is m + (m != 0) of mask byte m, the mask having plane b's width as its stride; maskBytes,
// when the caller knows it, bounds the mask (a mask too small for the area fails the call).
int BlendPlanes(PlaneId dst, PlaneId a, PlaneId b, POINT posDst, POINT posA, POINT posB, SIZE size,
                uint16_t alpha, const uint8_t* mask, uint32_t flags, size_t maskBytes = SIZE_MAX);
// A BlendPlanes call once clipped and checked: rows [first, last) of the width x (last - first)
// area, the mask (null without MaskAlpha) from its row `first` on, maskStride bytes apart.
struct BlendCall {
  platform::Surface *dst, *a, *b;
  POINT posDst, posA, posB;
  int width, first, last;
  uint16_t alpha;
  uint32_t flags;
  uint32_t key;  // plane b's colour key as it was
  const uint8_t* maskRows;
  size_t maskStride;
};
int BlendRows(const BlendCall& call);
// Blends plane src (size.cx x size.cy, its mask of the same size) onto dst at `at` through the mask
// scaled by alpha (each value truncated; 1 or more: the mask as it is). 0 without a mask.
int BlendPartThroughMask(PlaneId dst, PlaneId src, POINT at, SIZE size, const uint8_t* mask, double alpha);
// Tests: the row form BlendPlanes uses at 32 bits: -1 by the processor, 0 SSE2, 1 AVX2 when present.
void SetBlendRowForm(int form);
// While a band is set, BlitList and BlendPlanes write only rows [top, bottom) of that plane and
// leave its other rows as they are (the compositor draws a scene band by band).
void SetRowBand(PlaneId plane, int top, int bottom);
void ClearRowBand();

int DrawCoverageMask(PlaneId plane, int colourIndex, int x, int y, int width, int height, int stride,
                     const uint8_t* mask);
int DrawTranslucentRect(const RECT* rect, int alpha, PlaneId plane, int red, int green, int blue);
int InvertPlaneRect(RECT* rect, PlaneId plane);
MaskRectBackup* ScaleMaskRect(const RECT* rect, MaskRectBackup* backup, uint16_t factor, uint8_t* buffer,
                              int stride);
MaskRectBackup* ScaleMaskRectGradient(const RECT* rect, MaskRectBackup* backup, uint16_t factorA,
                                      uint8_t* buffer, int stride, int direction, uint16_t factorB);
void RestoreMaskRect(MaskRectBackup* backup);
void UnpackPixel(int bitsPerPixel, const uint8_t* pixel, uint8_t* blue, uint8_t* green, uint8_t* red);
int CaptureScreenThumbnail(uint8_t** out);

// Width and height of the save thumbnail for a screen of the given size (15/128 of each).
constexpr int kThumbnailWidth = 120, kThumbnailHeight = 90;
