// Scaled and rotated copies, blurs, sharpening, colour filters and gradient fills on planes. At 32
// bits per pixel the heavy work goes to OpenCV; at 16 bits it runs in fixed point.
#pragma once

#include <cstdint>

#include "display/geometry.h"
#include "display/planes.h"

// Samples are 0xAARRGGBB with channel values in the surface's units.
uint32_t SampleBilinear(uint32_t s00, uint32_t s10, uint32_t s01, uint32_t s11, double fx, double fy);

// Both rectangles must be non-empty and lie inside their surfaces, else 0 and nothing is drawn.
// Alpha buffers have their surface's width as stride; both or neither are given.
int StretchSurface(const RECT* srcRect, platform::Surface* dst, platform::Surface* src, const RECT* dstRect,
                   uint8_t* dstAlpha, const uint8_t* srcAlpha, int smooth, int colourKey);
int StretchPlane(PlaneId dst, PlaneId src, const RECT* dstRect, const RECT* srcRect, uint8_t* dstAlpha,
                 const uint8_t* srcAlpha, int smooth);
int RotateScalePlane(const RECT* dstRect, PlaneId dst, PlaneId src, uint8_t* dstAlpha,
                     const uint8_t* srcAlpha, int smooth, double scale, double angleDegrees, double dstX,
                     double dstY, double centreX, double centreY);
int BlurPlane(PlaneId plane, uint8_t* alpha, int level);
int SharpenPlane(PlaneId plane, uint8_t* alpha, int strength);
int ConvolvePlane3x3(const int kernel[9], PlaneId plane, int divisor, uint8_t* alpha);
int ApplyGreyscaleFilter(PlaneId plane, RECT* rect, int mode);
// The 32-bit filters are a module of their own, opened on first use; this opens it ahead on a
// helper thread. Safe to call more than once.
void WarmImageFilters();
int FillVerticalGradient(const uint32_t* topColour, const RECT* rect, PlaneId plane,
                         const uint32_t* bottomColour);
