/*
 * Keeps a table of surfaces indexed by plane number, with parallel tables for size, picture source
 * and deferred work. Surfaces are created here in the display format, then filled or written from
 * pictures stored as separate blue, green and red bytes. A deferred plane has just its records
 * until PlaneSurface or PlaneSurfaceForRecording is asked for it and makes it on the spot.
 * PlaneSurface also settles pending screen operations first, so pixel access goes through it.
 */
#include "display/planes.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "display/blend.h"
#include "display/display.h"
#include "display/screen_record.h"
#include "resources/resource_errors.h"
#include "resources/zok.h"

using platform::Surface;
using platform::SurfaceResult;

Surface* g_planes[kPlaneCount];
PlaneSize g_planeSizes[kPlaneCount];
PlaneSource g_planeSources[kPlaneCount];

namespace {

bool ValidPlane(PlaneId plane) { return plane >= 0 && plane < kPlaneCount; }

// A plane whose picture (its recorded source) or fill is made on its first use, at the size its
// g_planeSizes record holds.
struct DeferredPlane {
  // colour stays 0x00BBGGRR and is converted when the fill is made, so it follows the pixel format
  // in force then.
  bool waiting = false, fill = false;
  uint32_t colour = 0;
};
DeferredPlane g_deferred[kPlaneCount];

// Indexes without a range test, so callers check ValidPlane first. A plane with a surface is not
// waiting, whatever its flag says.
bool IsWaiting(PlaneId plane) { return g_deferred[plane].waiting && !g_planes[plane]; }

// The deferred plane made now; without a display it waits on.
void MakeDeferredPlane(PlaneId plane) {
  if (!g_displayDevice.present) return;
  // Copied out and cleared before the work starts: CreatePlane wipes the record, which would lose
  // the colour, lookups of this plane during the load must not come back here, and a failed load
  // is not repeated at the next use.
  const DeferredPlane d = std::exchange(g_deferred[plane], DeferredPlane{});
  bool ok;
  if (d.fill) {
    ok = CreatePlane(plane, g_planeSizes[plane].width, g_planeSizes[plane].height) != 0;
    if (ok) FillPlane(plane, d.colour);
  } else {
    ok = ReloadPlaneSource(plane) != 0;
  }
  if (ok) return;
  const std::string why = DescribeLastResourceFailure();
  std::fprintf(stderr, "morowa: plane %d (%s) could not be made on its first use%s%s\n", plane,
               d.fill ? "a fill" : g_planeSources[plane].name, why.empty() ? "" : ": ", why.c_str());
  FreePlane(plane);
}

// One row of a picture's three planes as 32-bit pixels. Every picture loaded passes here, so the
// usual layout (blue lowest, then green and red) goes sixteen pixels at a time.
void PackRow32(const uint8_t* blue, const uint8_t* green, const uint8_t* red, uint32_t* out, int width,
               const PixelFormat& f) {
  int x = 0;
  if (f.bLeftShift == 0 && f.gLeftShift == 8 && f.rLeftShift == 16) {
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= width; x += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + x));
      const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + x));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + x));
      // Bytes pair into blue-green and red-zero words, then those words pair into pixels. Blue
      // 0x11, green 0x22, red 0x33 give 0x2211 and 0x0033, then 0x00332211.
      const __m128i bgLow = _mm_unpacklo_epi8(b, g), bgHigh = _mm_unpackhi_epi8(b, g);
      const __m128i rLow = _mm_unpacklo_epi8(r, zero), rHigh = _mm_unpackhi_epi8(r, zero);
      __m128i* to = reinterpret_cast<__m128i*>(out + x);
      _mm_storeu_si128(to, _mm_unpacklo_epi16(bgLow, rLow));
      _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(bgLow, rLow));
      _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(bgHigh, rHigh));
      _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(bgHigh, rHigh));
    }
  }
  // Finishes the row (4 pixels of a width of 20), or does all of it for another layout. Nothing is
  // masked, so channels must be 8 bits wide.
  for (; x < width; ++x)
    out[x] = uint32_t(blue[x]) << f.bLeftShift | uint32_t(green[x]) << f.gLeftShift |
             uint32_t(red[x]) << f.rLeftShift;
}

// Null becomes an empty name. Text over 259 characters is cut; strncpy then writes no terminator,
// hence the explicit last byte.
void CopyName(char (&field)[260], const char* text) {
  if (!text) {
    field[0] = 0;
    return;
  }
  std::strncpy(field, text, sizeof field - 1);
  field[sizeof field - 1] = 0;
}

// Drops the low bits the format has no room for, then moves the rest into place. With right 3,
// left 11 and mask 0xF800, 255 becomes 31, then 0xF800.
inline uint32_t Channel(uint8_t v, uint8_t right, uint8_t left, uint32_t mask) {
  return (uint32_t(v >> right) << left) & mask;
}

// One picture pixel (blue, green, red) in the display format.
inline uint32_t PackPixel(uint8_t b, uint8_t g, uint8_t r) {
  const PixelFormat& f = g_pixelFormat;
  return Channel(b, f.bRightShift, f.bLeftShift, f.bMask) | Channel(g, f.gRightShift, f.gLeftShift, f.gMask) |
         Channel(r, f.rRightShift, f.rLeftShift, f.rMask);
}

}  // namespace

// The back buffer is tested first because its number, -1, fails ValidPlane. A deferred plane can
// still give null, without a display or after a failed load.
Surface* PlaneSurfaceForRecording(PlaneId plane) {
  if (plane == kBackBufferPlane) return g_displayDevice.backBuffer;
  if (!ValidPlane(plane)) return nullptr;
  if (IsWaiting(plane)) MakeDeferredPlane(plane);
  return g_planes[plane];
}

Surface* PlaneSurface(PlaneId plane) {
  if (g_screenOpsPending) TouchPlaneForScreenOps(plane);
  return PlaneSurfaceForRecording(plane);
}

namespace {

uint8_t* AlignedBuffer(size_t bytes, void** allocationOut, bool zeroed) {
  if (allocationOut) *allocationOut = nullptr;
  // The upper limit keeps bytes + 7 from wrapping round to a tiny block. Without allocationOut
  // nobody could free the block.
  if (bytes == 0 || bytes > SIZE_MAX - 7 || !allocationOut) return nullptr;
  void* block = zeroed ? std::calloc(bytes + 7, 1) : std::malloc(bytes + 7);
  if (!block) return nullptr;
  *allocationOut = block;
  // Rounds up to a multiple of 8: a block at 0x1003 gives 0x100A, then 0x1008. This pointer must
  // not itself be passed to free.
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 7) & ~uintptr_t(7));
}

}  // namespace

uint8_t* AllocAlignedBuffer(size_t bytes, void** allocationOut) {
  return AlignedBuffer(bytes, allocationOut, false);
}

uint8_t* AllocZeroedAlignedBuffer(size_t bytes, void** allocationOut) {
  return AlignedBuffer(bytes, allocationOut, true);
}

uint32_t ConvertFillColour(uint32_t colour) {
  return PackPixel(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour));
}

int CreatePlane(PlaneId plane, int width, int height) {
  if (!g_displayDevice.present || !ValidPlane(plane)) return 0;
  g_deferred[plane] = DeferredPlane{};  // what is made now replaces a picture that waited
  // Comes before the release below, as recorded drawing may still involve the old surface.
  if (g_screenOpsPending) TouchPlaneForScreenOps(plane);
  if (Surface* old = g_planes[plane]) {
    // A surface of the right size is reused with its pixels and colour key untouched, so callers
    // can't count on a blank plane.
    if (platform::SurfaceWidth(old) == width && platform::SurfaceHeight(old) == height) return 1;
    platform::ReleaseSurface(old);
    g_planes[plane] = nullptr;
  }
  Surface* s = platform::CreateSurface(width, height, g_displayDevice.format);
  if (!s) {
    g_planeSizes[plane].exists = 0;  // "exists" means a surface is there; the size stays for a rebuild
    return 0;
  }
  g_planes[plane] = s;
  if (plane == 0) platform::FillSurfaceRect(s, nullptr, 0);
  g_planeSizes[plane] = {1, width, height};
  platform::SetColourKey(s, 0);
  return 1;
}

void FreePlane(PlaneId plane) {
  if (!ValidPlane(plane)) return;
  // A waiting plane has no surface to release, so it is dropped without loading its picture just
  // to free it.
  if (IsWaiting(plane)) {
    g_deferred[plane] = DeferredPlane{};
    g_planeSources[plane].name[0] = 0;
    return;
  }
  if (!g_planes[plane]) return;
  if (g_screenOpsPending) TouchPlaneForScreenOps(plane);
  platform::ReleaseSurface(g_planes[plane]);
  g_planes[plane] = nullptr;
  g_planeSizes[plane].exists = 0;
  g_planeSources[plane].name[0] = 0;
}

int GetPlaneSize(PlaneId plane, int* width, int* height) {
  // Answers from the record, since PlaneSurface would load the picture. The back buffer fails
  // ValidPlane and is measured below.
  if (ValidPlane(plane) && IsWaiting(plane)) {
    if (width) *width = g_planeSizes[plane].width;
    if (height) *height = g_planeSizes[plane].height;
    return 1;
  }
  Surface* s = PlaneSurface(plane);
  if (!s) return 0;
  if (width) *width = platform::SurfaceWidth(s);
  if (height) *height = platform::SurfaceHeight(s);
  return 1;
}

void FillSurface(Surface* surface, uint32_t colour) {
  if (surface) platform::FillSurfaceRect(surface, nullptr, ConvertFillColour(colour));
}

void FillPlane(PlaneId plane, uint32_t colour) { FillSurface(PlaneSurface(plane), colour); }

void ClearPlaneRect(PlaneId plane, const RECT* rect) {
  Surface* s = PlaneSurface(plane);
  if (!s) return;
  if (!rect) {
    platform::FillSurfaceRect(s, nullptr, 0);
    return;
  }
  platform::SurfaceRect area{rect->left, rect->top, rect->right, rect->bottom};
  platform::FillSurfaceRect(s, &area, 0);  // a rectangle outside the plane is refused, as a fill blit is
}

// Needs an existing plane at least as large as the picture; it creates none. In a larger plane the
// pixels to the right and below stay as they were.
int UploadPlanarImage(const uint8_t* picture, PlaneId plane, int width, int height, int imageNo,
                      const char* archive, const char* name, int colourFilter) {
  Surface* s = ValidPlane(plane) ? PlaneSurface(plane) : nullptr;
  if (!s || !picture || width <= 0 || height <= 0) return 0;
  void* pixels;
  int pitch;
  if (platform::LockSurface(s, &pixels, &pitch) != SurfaceResult::Ok) return 0;
  if (platform::SurfaceWidth(s) < width || platform::SurfaceHeight(s) < height) {
    platform::UnlockSurface(s);
    return 0;
  }
  const size_t planeBytes = size_t(width) * height;
  const uint8_t* blue = picture;
  const uint8_t* green = picture + planeBytes;
  const uint8_t* red = picture + 2 * planeBytes;
  const bool wide = platform::SurfaceFormatOf(s).bitsPerPixel == 32;
  const PixelFormat f = g_pixelFormat;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(pixels) + size_t(y) * pitch;
    const size_t at = size_t(y) * width;
    if (wide) {
      PackRow32(blue + at, green + at, red + at, reinterpret_cast<uint32_t*>(row), width, f);
    } else {
      uint16_t* out = reinterpret_cast<uint16_t*>(row);
      for (int x = 0; x < width; ++x) out[x] = uint16_t(PackPixel(blue[at + x], green[at + x], red[at + x]));
    }
  }
  // The top-left pixel becomes the colour key, so its colour is the transparent one in keyed
  // drawing. It is read before the unlock, while the pointer is still valid.
  uint32_t key = wide ? *static_cast<uint32_t*>(pixels) : *static_cast<uint16_t*>(pixels);
  platform::UnlockSurface(s);
  platform::SetColourKey(s, key);
  PlaneSource& source = g_planeSources[plane];
  source.hasOverlays = 0;
  source.imageNo = imageNo;
  source.width = width;
  source.height = height;
  source.colourFilter = colourFilter;
  CopyName(source.archive, archive);
  CopyName(source.name, name);
  return 1;
}

int PutPlanarImage(const uint8_t* picture, PlaneId plane, int width, int height, int x, int y,
                   uint32_t overlayMask, int greenIsTransparent) {
  Surface* s = ValidPlane(plane) ? PlaneSurface(plane) : nullptr;
  if (!s || !picture || width < 0 || height < 0) return 0;
  void* pixels;
  int pitch;
  if (platform::LockSurface(s, &pixels, &pitch) != SurfaceResult::Ok) return 0;
  // Overlay offsets come from the file: the parts of a frame outside the plane are left out.
  const int sw = platform::SurfaceWidth(s), sh = platform::SurfaceHeight(s);
  // In 64 bits: an offset near INT_MIN would overflow the negation and the differences.
  const int64_t xl = x, yl = y;
  // Clips the frame to the plane. With x = -10, width 100 and a plane 50 wide, columns 10 to 59
  // land on pixels 0 to 49. A frame wholly outside gives an empty range.
  const int col0 = int(std::clamp<int64_t>(-xl, 0, width)), row0 = int(std::clamp<int64_t>(-yl, 0, height));
  const int col1 = int(std::clamp<int64_t>(int64_t(sw) - xl, 0, width));
  const int row1 = int(std::clamp<int64_t>(int64_t(sh) - yl, 0, height));
  const size_t planeBytes = size_t(width) * height;
  const bool wide = platform::SurfaceFormatOf(s).bitsPerPixel == 32;
  for (int row = row0; row < row1; ++row) {
    uint8_t* line = static_cast<uint8_t*>(pixels) + size_t(y + row) * pitch;
    for (int col = col0; col < col1; ++col) {
      size_t at = size_t(row) * width + col;
      uint8_t b = picture[at], g = picture[planeBytes + at], r = picture[2 * planeBytes + at];
      // Compared on the picture's own bytes, before packing, so a near-green that packs to the
      // same 16-bit value is still drawn.
      if (greenIsTransparent && b == 0 && g == 255 && r == 0) continue;
      uint32_t p = PackPixel(b, g, r);
      if (wide)
        reinterpret_cast<uint32_t*>(line)[x + col] = p;
      else
        reinterpret_cast<uint16_t*>(line)[x + col] = uint16_t(p);
    }
  }
  // Recorded even when clipping left nothing to draw. The colour key stays the one the plane
  // already had.
  g_planeSources[plane].overlayMask = int(overlayMask);
  g_planeSources[plane].hasOverlays = 1;
  platform::UnlockSurface(s);
  return 1;
}

int DeferImageToPlane(const char* name, PlaneId plane, const char* archive) {
  ZokFrameInfo info{};
  // Checked before anything is freed, so a picture that fails leaves the plane as it was.
  if (!ValidPlane(plane) || !CheckImageFrame(name, 1, archive, true, &info, nullptr)) return 0;
  FreePlane(plane);
  PlaneSource& source = g_planeSources[plane];
  // Follows FreePlane, which empties the name. The name and archive arguments must not point into
  // this record, as it is wiped before they are copied.
  source = PlaneSource{};
  source.imageNo = 1;
  source.width = info.width;
  source.height = info.height;
  CopyName(source.archive, archive);
  CopyName(source.name, name);
  g_planeSizes[plane] = {0, info.width, info.height};  // the size blit lists and the first use take
  g_deferred[plane] = DeferredPlane{true, false, 0};
  return 1;
}

int DeferFilledPlane(PlaneId plane, int width, int height, uint32_t colour) {
  if (!ValidPlane(plane) || width <= 0 || height <= 0) return 0;
  FreePlane(plane);
  g_planeSizes[plane] = {0, width, height};
  g_deferred[plane] = DeferredPlane{true, true, colour};
  return 1;
}

bool IsPlaneDeferred(PlaneId plane) { return ValidPlane(plane) && IsWaiting(plane); }

// Recorded sizes and sources stay; just the waiting state goes.
void ForgetDeferredPlanes() {
  for (DeferredPlane& d : g_deferred) d = DeferredPlane{};
}
