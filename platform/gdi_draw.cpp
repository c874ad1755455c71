/*
 * Paints filled rectangles with a one-pixel outline straight into a surface's memory, and tells
 * whether the X server swaps the outer mouse buttons. DrawOutlinedRect locks the surface, converts
 * both colours to its pixel format, writes whole row pieces through PutRow and unlocks at the end.
 * The mouse query shares nothing with the drawing: an override is consulted first, and the X
 * server is asked only while none is set.
 */
#include "platform/gdi_draw.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

// An 8-bit channel into the bits of its mask.
uint32_t Channel(uint32_t value8, uint32_t mask) {
  // Counting the trailing zeros of 0 is undefined, so an absent channel leaves here.
  if (mask == 0) return 0;
  const int shift = __builtin_ctz(mask);
  const int bits = __builtin_popcount(mask);
  // With mask 0x07E0 the shift is 5 and the width 6: 0xFF becomes 0x3F, then 0x07E0.
  return ((value8 >> (8 - std::min(bits, 8))) << shift) & mask;
}

uint32_t PixelOf(const SurfaceFormat& f, uint32_t colourRef) {
  const uint32_t r = colourRef & 0xFF, g = (colourRef >> 8) & 0xFF, b = (colourRef >> 16) & 0xFF;
  return Channel(r, f.rMask) | Channel(g, f.gMask) | Channel(b, f.bMask);
}

void PutRow(uint8_t* row, int bytesPerPixel, int from, int to, uint32_t pixel) {
  if (bytesPerPixel == 4) {
    auto* p = reinterpret_cast<uint32_t*>(row);
    std::fill(p + from, p + to, pixel);
  } else {
    auto* p = reinterpret_cast<uint16_t*>(row);
    std::fill(p + from, p + to, uint16_t(pixel));
  }
}

std::atomic<int> g_exchangedOverride{-1};

// The pointer mapping is read through one connection kept for the run; none without a display.
int QueryPointerMapping() {
  static std::mutex mutex;
  static Display* display = nullptr;
  static bool tried = false;
  std::lock_guard<std::mutex> lock(mutex);
  if (!tried) {
    // Set before the attempt, so a failed connection is not tried again on later calls.
    tried = true;
    const char* name = std::getenv("DISPLAY");
    if (name && *name) display = XOpenDisplay(nullptr);
  }
  if (!display) return 0;
  unsigned char map[32] = {};
  const int n = XGetPointerMapping(display, map, int(sizeof map));
  // A mapping of 3, 2, 1 gives 1; the usual 1, 2, 3 gives 0.
  return n >= 3 && map[0] == 3 ? 1 : 0;
}

}  // namespace

SurfaceResult DrawOutlinedRect(Surface* surface, int left, int top, int right, int bottom, uint32_t penColour,
                               uint32_t brushColour) {
  if (!surface) return SurfaceResult::InvalidArgs;
  if (left >= right || top >= bottom) return SurfaceResult::Ok;
  void* pixels = nullptr;
  int pitch = 0;
  const SurfaceResult locked = LockSurface(surface, &pixels, &pitch);
  if (locked != SurfaceResult::Ok) return locked;
  const SurfaceFormat& f = SurfaceFormatOf(surface);
  const int bpp = f.bitsPerPixel / 8;
  const int w = SurfaceWidth(surface), h = SurfaceHeight(surface);
  const uint32_t pen = PixelOf(f, penColour), brush = PixelOf(f, brushColour);
  const int x0 = std::max(left, 0), x1 = std::min(right, w);
  for (int y = std::max(top, 0); y < std::min(bottom, h) && x0 < x1; ++y) {
    uint8_t* row = static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch);
    if (y == top || y == bottom - 1) {
      PutRow(row, bpp, x0, x1, pen);
      continue;
    }
    PutRow(row, bpp, x0, x1, brush);
    // The sides go over the brush, and only where the unclipped edge column is on the surface, so
    // a cut rectangle gets no false edge.
    if (left >= 0) PutRow(row, bpp, left, left + 1, pen);
    if (right - 1 < w) PutRow(row, bpp, right - 1, right, pen);
  }
  UnlockSurface(surface);
  return SurfaceResult::Ok;
}

int SystemMouseButtonsExchanged() {
  const int forced = g_exchangedOverride.load();
  if (forced >= 0) return forced;
  return QueryPointerMapping();
}

void SetSystemMouseButtonsExchangedOverride(int value) {
  g_exchangedOverride.store(value < 0 ? -1 : value ? 1 : 0);
}

}  // namespace platform
