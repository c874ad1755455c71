// Outlined rectangles on a surface as GDI draws them with a solid 1-pixel pen and a solid brush,
// and the system's setting that exchanges the left and right mouse buttons.
#pragma once

#include <cstdint>

#include "platform/surface.h"

namespace platform {

// Colours are 0x00BBGGRR, as GDI's colour references.
constexpr uint32_t kStockBlackBrush = 0x000000;
constexpr uint32_t kStockGrayBrush = 0x808080;  // 128, 128, 128

// GDI's rectangle rule: the figure covers [left, right) x [top, bottom); the pen paints its outer
// ring of pixels and the brush everything inside. An empty or inverted rectangle draws nothing;
// what falls outside the surface is cut. Busy or Lost as a lock reports; Ok otherwise.
SurfaceResult DrawOutlinedRect(Surface* surface, int left, int top, int right, int bottom, uint32_t penColour,
                               uint32_t brushColour);

// 1 when the system exchanges the primary and secondary mouse buttons: the X server's pointer
// mapping sends physical button 1 to logical button 3. 0 without an X display.
int SystemMouseButtonsExchanged();
// Tests: 0 or 1 replaces the system's answer; -1 asks the system again.
void SetSystemMouseButtonsExchangedOverride(int value);

}  // namespace platform
