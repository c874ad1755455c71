/*
 * Stretches, turns, blurs, sharpens, recolours and fills surfaces. Locked holds a surface's pixels
 * for the length of a scope, and g_pixelFormat tells how channels sit in a pixel. Turning,
 * blurring, sharpening and keyless stretching of 32-bit surfaces pass through Filtered, which
 * copies the area into an Image, calls a module opened at run time and writes the result back. The
 * other cases run in the loops here. Alpha lies in separate buffers and joins the colours as a
 * fourth channel while they are worked on.
 */
#include "display/image_ops.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "display/blend.h"
#include "display/display.h"
#include "display/opencv/filters.h"
#include "platform/ahead.h"

using platform::Surface;
using platform::SurfaceResult;

namespace {

// Keeps a surface locked until the end of the scope. A non-null surface means there is a lock to
// release, so a failed Lock leaves nothing for the destructor to do. A copy would unlock the same
// surface again unless its surface is cleared, as ConvolvePlane3x3 does.
struct Locked {
  Surface* surface = nullptr;
  uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0, height = 0, bits = 0;
  bool Lock(Surface* s) {
    void* p;
    if (!s || platform::LockSurface(s, &p, &pitch) != SurfaceResult::Ok) return false;
    surface = s;
    pixels = static_cast<uint8_t*>(p);
    width = platform::SurfaceWidth(s);
    height = platform::SurfaceHeight(s);
    bits = platform::SurfaceFormatOf(s).bitsPerPixel;
    return true;
  }
  ~Locked() {
    if (surface) platform::UnlockSurface(surface);
  }
  uint32_t Get(int x, int y) const {
    const uint8_t* row = pixels + size_t(y) * pitch;
    return bits == 32 ? reinterpret_cast<const uint32_t*>(row)[x] : reinterpret_cast<const uint16_t*>(row)[x];
  }
  void Put(int x, int y, uint32_t p) {
    uint8_t* row = pixels + size_t(y) * pitch;
    if (bits == 32)
      reinterpret_cast<uint32_t*>(row)[x] = p;
    else
      reinterpret_cast<uint16_t*>(row)[x] = uint16_t(p);
  }
};

// A pixel's channels in the surface's units as 0x00RRGGBB, and back.
inline uint32_t ToSample(uint32_t p) {
  const PixelFormat& f = g_pixelFormat;
  // Nothing is widened here: a five-bit channel stays 0..31, and averages are taken in those
  // units, so FromSample needs no scaling.
  return ((p & f.bMask) >> f.bLeftShift) | ((p & f.gMask) >> f.gLeftShift) << 8 |
         ((p & f.rMask) >> f.rLeftShift) << 16;
}
inline uint32_t FromSample(uint32_t s) {
  const PixelFormat& f = g_pixelFormat;
  return ((s & 0xFF) << f.bLeftShift & f.bMask) | ((s >> 8 & 0xFF) << f.gLeftShift & f.gMask) |
         ((s >> 16 & 0xFF) << f.rLeftShift & f.rMask);
}

// Channels scaled to 8 bits (the filters' units), and back.
struct Rgb8 {
  int b, g, r;
};
inline Rgb8 ToRgb8(uint32_t p) {
  const PixelFormat& f = g_pixelFormat;
  // Raised to 8 bits by shifting alone: a five-bit 31 with a right shift of 3 becomes 248, not
  // 255. FromRgb8 drops the same low bits again.
  return {int((p & f.bMask) >> f.bLeftShift) << f.bRightShift,
          int((p & f.gMask) >> f.gLeftShift) << f.gRightShift,
          int((p & f.rMask) >> f.rLeftShift) << f.rRightShift};
}
inline uint32_t FromRgb8(int b, int g, int r) {
  const PixelFormat& f = g_pixelFormat;
  return (uint32_t(b >> f.bRightShift) << f.bLeftShift & f.bMask) |
         (uint32_t(g >> f.gRightShift) << f.gLeftShift & f.gMask) |
         (uint32_t(r >> f.rRightShift) << f.rLeftShift & f.rMask);
}

// Right and bottom are exclusive, and an empty rectangle is refused, so callers may divide by its
// width and height afterwards.
bool Inside(const RECT& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
         r.bottom <= height;
}

// The filters' module: next to the program, else where the build made it (the tests' programs
// live elsewhere). Opened once, by the first filter or by WarmImageFilters' helper.
struct FilterCalls {
  // The four pointers are either all set or all null, which lets Filtered test resize alone.
  // decltype only reads the declarations, so nothing here links against the module.
  decltype(&MorowaFilterResize) resize = nullptr;
  decltype(&MorowaFilterRotateScale) rotateScale = nullptr;
  decltype(&MorowaFilterBox) box = nullptr;
  decltype(&MorowaFilter3x3) filter3x3 = nullptr;
};

std::string ModuleBesideProgram() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return std::string();
  std::string program(path, size_t(n));
  const size_t cut = program.rfind('/');
  return cut == std::string::npos ? std::string() : program.substr(0, cut + 1) + MOROWA_FILTERS_NAME;
}

void OpenFilters(FilterCalls* calls) {
  void* module = nullptr;
  const std::string beside = ModuleBesideProgram();
  // RTLD_NOW makes an unresolved function fail here rather than in the middle of a filter. The
  // module is never closed, since the pointers found in it stay in use.
  if (!beside.empty()) module = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) module = dlopen(MOROWA_FILTERS_BUILT, RTLD_NOW | RTLD_LOCAL);
  FilterCalls found;
  if (module) {
    found.resize = reinterpret_cast<decltype(found.resize)>(dlsym(module, "MorowaFilterResize"));
    found.rotateScale =
        reinterpret_cast<decltype(found.rotateScale)>(dlsym(module, "MorowaFilterRotateScale"));
    found.box = reinterpret_cast<decltype(found.box)>(dlsym(module, "MorowaFilterBox"));
    found.filter3x3 = reinterpret_cast<decltype(found.filter3x3)>(dlsym(module, "MorowaFilter3x3"));
  }
  if (!found.resize || !found.rotateScale || !found.box || !found.filter3x3) {
    const char* why = dlerror();
    std::fprintf(stderr, "morowa: scaling, turning and blurring at 32 bits cannot be done: %s\n",
                 why ? why : MOROWA_FILTERS_NAME);
    return;
  }
  *calls = found;
}

std::once_flag g_filtersOpened;
FilterCalls g_filters;

const FilterCalls& Filters() {
  // Threads that arrive during the opening wait for it to end. A failed opening counts as done
  // too, so it is not tried again and later calls also get null pointers.
  std::call_once(g_filtersOpened, OpenFilters, &g_filters);
  return g_filters;
}

// An area of a surface as 3 or 4 channels a pixel (the alpha bytes the fourth).
struct Image {
  // Owns the pixels that view points into. A move keeps that pointer good because the vector hands
  // over its buffer; a copy's view would still point at the original.
  std::vector<uint8_t> bytes;
  FilterImage view{};
  Image(int w, int h, int channels) : bytes(size_t(w) * size_t(h) * size_t(channels)) {
    view = FilterImage{bytes.data(), w, h, channels, size_t(w) * size_t(channels)};
  }
  int channels() const { return view.channels; }
  uint8_t* row(int y) { return bytes.data() + size_t(y) * view.stride; }
  const uint8_t* row(int y) const { return bytes.data() + size_t(y) * view.stride; }
};

// Copies an area of a locked surface (and its alpha) into an image of 3 or 4 channels.
Image ToImage(const Locked& s, int left, int top, int w, int h, const uint8_t* alpha) {
  const int channels = alpha ? 4 : 3;
  Image image(w, h, channels);
  const PixelFormat& f = g_pixelFormat;
  for (int y = 0; y < h; ++y) {
    uint8_t* out = image.row(y);
    for (int x = 0; x < w; ++x, out += channels) {
      uint32_t p = s.Get(left + x, top + y);
      out[0] = uint8_t((p & f.bMask) >> f.bLeftShift);
      out[1] = uint8_t((p & f.gMask) >> f.gLeftShift);
      out[2] = uint8_t((p & f.rMask) >> f.rLeftShift);
      if (alpha) out[3] = alpha[size_t(top + y) * s.width + left + x];
    }
  }
  return image;
}

void FromImage(const Image& image, Locked& s, int left, int top, uint8_t* alpha) {
  const int channels = image.channels();
  const PixelFormat& f = g_pixelFormat;
  for (int y = 0; y < image.view.height; ++y) {
    const uint8_t* in = image.row(y);
    for (int x = 0; x < image.view.width; ++x, in += channels) {
      s.Put(left + x, top + y,
            uint32_t(in[0]) << f.bLeftShift | uint32_t(in[1]) << f.gLeftShift |
                uint32_t(in[2]) << f.rLeftShift);
      if (alpha && channels == 4) alpha[size_t(top + y) * s.width + left + x] = in[3];
    }
  }
}

bool UseOpenCv(const Locked& s) { return s.bits == 32; }

// The mean of a box of source pixels (clipped to the source area) with the alpha bytes.
uint32_t BoxSample(const Locked& s, const RECT& area, int x, int y, int bw, int bh, const uint8_t* alpha) {
  // x and y count from the area's corner. A box over an edge is cut off: in an area 10 wide, a box
  // of 2 at x 9 averages one column.
  const int x1 = std::min<int>(x + bw, area.right - area.left),
            y1 = std::min<int>(y + bh, area.bottom - area.top);
  uint32_t sum[4] = {0, 0, 0, 0}, count = 0;
  for (int yy = y; yy < y1; ++yy)
    for (int xx = x; xx < x1; ++xx) {
      int sx = area.left + xx, sy = area.top + yy;
      uint32_t v = ToSample(s.Get(sx, sy));
      sum[0] += v & 0xFF;
      sum[1] += v >> 8 & 0xFF;
      sum[2] += v >> 16 & 0xFF;
      if (alpha) sum[3] += alpha[size_t(sy) * s.width + sx];
      ++count;
    }
  if (!count) return 0;
  return (sum[0] / count) | (sum[1] / count) << 8 | (sum[2] / count) << 16 | (sum[3] / count) << 24;
}

uint32_t PixelSample(const Locked& s, int x, int y, const uint8_t* alpha) {
  uint32_t v = ToSample(s.Get(x, y));
  if (alpha) v |= uint32_t(alpha[size_t(y) * s.width + x]) << 24;
  return v;
}

// The area of s through one of the filters into an image of w x h, written back to d at (left,
// top); 0 when the filters cannot be had, memory ran out or the filter refused.
template <typename F>
int Filtered(const Locked& s, const RECT& from, const uint8_t* srcAlpha, Locked& d, int left, int top, int w,
             int h, uint8_t* dstAlpha, F&& filter) {
  const FilterCalls& calls = Filters();
  if (!calls.resize) return 0;
  try {
    // The source is copied out in full before anything is written, so s and d may be the same
    // surface, as in FilterWholePlane.
    const Image in =
        ToImage(s, from.left, from.top, from.right - from.left, from.bottom - from.top, srcAlpha);
    Image out(w, h, in.channels());
    if (!filter(calls, &in.view, &out.view)) return 0;
    FromImage(out, d, left, top, dstAlpha);
    return 1;
  } catch (...) {
    return 0;
  }
}

}  // namespace

// Mixes the four packed samples a byte at a time, fx weighing the right pair and fy the lower one.
// The branches round differently: between 0 and 1 with fx 0.75 and fy 0, the first rounds to 1 and
// the second cuts down to 0.
uint32_t SampleBilinear(uint32_t s00, uint32_t s10, uint32_t s01, uint32_t s11, double fx, double fy) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int a = s00 >> shift & 0xFF, b = s10 >> shift & 0xFF, c = s01 >> shift & 0xFF, d = s11 >> shift & 0xFF;
    int v;
    if (g_displayDevice.sse) {
      float x = float(fx), y = float(fy);
      float top = (1.0f - x) * float(a) + x * float(b);
      float bottom = (1.0f - x) * float(c) + x * float(d);
      float mixed = (1.0f - y) * top + y * bottom;
      v = std::clamp(int(std::nearbyint(mixed)), 0, 255);
    } else {
      long double m =
          a + (b - a) * (long double)fx + (c - a) * (long double)fy + (d - b - c + a) * (long double)fx * fy;
      v = std::clamp(int(m), 0, 255);
    }
    out |= uint32_t(v) << shift;
  }
  return out;
}

int StretchSurface(const RECT* srcRect, Surface* dst, Surface* src, const RECT* dstRect, uint8_t* dstAlpha,
                   const uint8_t* srcAlpha, int smooth, int colourKey) {
  if (!dst || !src || !srcRect || !dstRect) return 0;
  // One alpha buffer without the other counts as none, so below a test of either stands for both.
  if (!dstAlpha || !srcAlpha) dstAlpha = nullptr, srcAlpha = nullptr;
  const uint32_t key = platform::GetColourKey(src);
  Locked s, d;
  if (!s.Lock(src)) return 0;
  if (!d.Lock(dst)) return 0;  // also refuses one surface in both roles: it is locked already
  if (s.bits != d.bits) return 0;
  const RECT sr = *srcRect, dr = *dstRect;
  if (!Inside(sr, s.width, s.height) || !Inside(dr, d.width, d.height)) return 0;
  const int W = sr.right - sr.left, H = sr.bottom - sr.top, w = dr.right - dr.left, h = dr.bottom - dr.top;

  // The module's resize takes neither a colour key nor the smooth flag: keyed copies go on to the
  // loops below, and smooth has no effect on this path.
  if (UseOpenCv(s) && !colourKey)
    return Filtered(s, sr, srcAlpha, d, dr.left, dr.top, w, h, dstAlpha,
                    [](const FilterCalls& calls, const FilterImage* in, FilterImage* out) {
                      return calls.resize(in, out);
                    });

  // Source pixels per destination pixel, in 1/16384ths. From a ratio of 2 the box side is half of
  // it, rounded down: 400 pixels onto 100 give sx 65536 and bw 2. With smooth, the boxes at x and
  // x + 2 then span four source columns.
  const int64_t sx = int64_t(double(W) / w * 16384), sy = int64_t(double(H) / h * 16384);
  const int bw = sx < 32768 ? 1 : int(sx >> 15), bh = sy < 32768 ? 1 : int(sy >> 15);
  const bool box = bw > 1 || bh > 1;
  const uint32_t keySample = ToSample(key);
  auto sample = [&](int x, int y) {
    return box ? BoxSample(s, sr, x, y, bw, bh, srcAlpha) : PixelSample(s, sr.left + x, sr.top + y, srcAlpha);
  };
  auto isKey = [&](uint32_t v) { return (v & 0xFFFFFF) == keySample; };
  for (int r = 0; r < h; ++r) {
    const int64_t ay = r * sy;
    // Both rows are held to the last one; without that the lower sample would run past the area at
    // its bottom edge.
    const int y = int(std::min<int64_t>(ay >> 14, H - 1)), y2 = std::min(y + bh, H - 1);
    double fy = (ay & 16383) / 16384.0;
    // With no fraction only one source row would count, so smooth mixes it evenly with the next;
    // at a ratio of 4 every position is whole. With alpha, row 0 stays unmixed, as column 0 does
    // below.
    if (smooth && fy == 0 && !(srcAlpha && r == 0)) fy = 0.5;
    for (int c = 0; c < w; ++c) {
      const int64_t ax = c * sx;
      const int x = int(std::min<int64_t>(ax >> 14, W - 1)), x2 = std::min(x + bw, W - 1);
      double fx = (ax & 16383) / 16384.0;
      if (smooth && fx == 0 && !(srcAlpha && c == 0)) fx = 0.5;
      uint32_t v = sample(x, y);
      if (smooth) {
        uint32_t v10 = sample(x2, y), v01 = sample(x, y2), v11 = sample(x2, y2);
        if (colourKey && !srcAlpha) {
          // A key pixel stays exactly the key, and a key neighbour is replaced by the pixel
          // itself, so the key colour neither fades nor bleeds into the picture's edges.
          if (isKey(v)) {
            v10 = v01 = v11 = v;
          } else {
            if (isKey(v10)) v10 = v;
            if (isKey(v01)) v01 = v;
            if (isKey(v11)) v11 = v;
          }
        }
        v = SampleBilinear(v, v10, v01, v11, fx, fy);
      }
      d.Put(dr.left + c, dr.top + r, FromSample(v));
      if (srcAlpha) dstAlpha[size_t(dr.top + r) * d.width + dr.left + c] = uint8_t(v >> 24);
    }
  }
  return 1;
}

int StretchPlane(PlaneId dst, PlaneId src, const RECT* dstRect, const RECT* srcRect, uint8_t* dstAlpha,
                 const uint8_t* srcAlpha, int smooth) {
  return StretchSurface(srcRect, PlaneSurface(dst), PlaneSurface(src), dstRect, dstAlpha, srcAlpha, smooth,
                        0);
}

int RotateScalePlane(const RECT* dstRect, PlaneId dst, PlaneId src, uint8_t* dstAlpha,
                     const uint8_t* srcAlpha, int smooth, double scale, double angle, double dstX,
                     double dstY, double centreX, double centreY) {
  Surface* ss = PlaneSurface(src);
  Surface* ds = PlaneSurface(dst);
  if (!ss || !ds || !dstRect || ss == ds) return 0;
  if (!dstAlpha || !srcAlpha) dstAlpha = nullptr, srcAlpha = nullptr;
  // Written as a negation so that a NaN scale is refused too; the scale is also a divisor below.
  if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(angle)) return 0;
  Locked s, d;
  if (!s.Lock(ss) || !d.Lock(ds) || s.bits != d.bits) return 0;
  const RECT dr = *dstRect;
  if (!Inside(dr, d.width, d.height)) return 0;
  const int SW = s.width, SH = s.height, w = dr.right - dr.left, h = dr.bottom - dr.top;

  if (UseOpenCv(s)) {
    // The module turns about the centre, then shifts. For a source 100 wide with centreX 50, scale
    // 2 and dstX 30 the shift is 30 - 100 + 50 = -20, which brings the centre to 30, counted from
    // the corner of dstRect.
    const double shiftX = dstX - centreX * scale - SW * (1 - scale) * 0.5;
    const double shiftY = dstY - centreY * scale - SH * (1 - scale) * 0.5;
    return Filtered(s, RECT{0, 0, SW, SH}, srcAlpha, d, dr.left, dr.top, w, h, dstAlpha,
                    [&](const FilterCalls& calls, const FilterImage* in, FilterImage* out) {
                      return calls.rotateScale(in, out, centreX, centreY, angle, scale, shiftX, shiftY);
                    });
  }

  // The angle is in degrees here as well: the same call must turn a picture alike at every depth.
  const double radians = angle * 3.14159265358979323846 / 180.0;
  // From here on 1024 stands for one pixel. Each destination pixel is traced back to the source,
  // which leaves no holes when enlarging, so the scale is inverted: 2 becomes 512.
  const int64_t sn = int64_t(std::sin(radians) * 1024), cs = int64_t(std::cos(radians) * 1024);
  const int64_t inv = int64_t(1024 / scale);
  const int64_t ax = int64_t(dstX * 1024), ay = int64_t(dstY * 1024);
  const int64_t cx = int64_t(centreX * 1024), cy = int64_t(centreY * 1024);
  auto sampleAt = [&](int64_t dx, int64_t dy) -> uint32_t {
    // Turns the offset from the destination point back, resizes it by inv and adds the centre. At
    // angle 0 and scale 2, an offset of 2048 (two pixels) gives 512 * 2048 >> 10 = 1024, one
    // source pixel from the centre.
    int64_t u = ((inv * (((cs * dx) >> 10) - ((sn * dy) >> 10))) >> 10) + cx;
    int64_t v = ((inv * (((cs * dy) >> 10) + ((sn * dx) >> 10))) >> 10) + cy;
    // Points off the source count as black with alpha 0, and smooth mixes them into the picture's
    // rim.
    if (u < 0 || v < 0) return 0;
    int64_t px = u >> 10, py = v >> 10;
    if (px >= SW || py >= SH) return 0;
    return PixelSample(s, int(px), int(py), srcAlpha);
  };
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      int64_t dx = 1024 * int64_t(i) - ax, dy = 1024 * int64_t(j) - ay;
      uint32_t v = sampleAt(dx, dy);
      if (smooth)
        v = SampleBilinear(v, sampleAt(dx + 512, dy), sampleAt(dx, dy + 512), sampleAt(dx + 512, dy + 512),
                           0.5, 0.5);
      d.Put(dr.left + i, dr.top + j, FromSample(v));
      if (dstAlpha) dstAlpha[size_t(dr.top + j) * d.width + dr.left + i] = uint8_t(v >> 24);
    }
  return 1;
}

namespace {

// Runs a filter over the whole plane (with the alpha buffer as a fourth channel).
template <typename F>
int FilterWholePlane(PlaneId plane, uint8_t* alpha, F&& filter) {
  Locked s;
  if (!s.Lock(PlaneSurface(plane))) return 0;
  return Filtered(s, RECT{0, 0, s.width, s.height}, alpha, s, 0, 0, s.width, s.height, alpha, filter);
}

bool PlaneIsWide(PlaneId plane) {
  Surface* s = PlaneSurface(plane);
  return s && platform::SurfaceFormatOf(s).bitsPerPixel == 32;
}

}  // namespace

int BlurPlane(PlaneId plane, uint8_t* alpha, int level) {
  if (!PlaneSurface(plane) || level < 0) return 0;
  if (PlaneIsWide(plane)) {
    // Always odd, so that the box has a middle pixel: level 0 gives 3, level 2 gives 7.
    const int aperture = 2 * level + 3;
    return FilterWholePlane(plane, alpha,
                            [&](const FilterCalls& calls, const FilterImage* in, FilterImage* out) {
                              return calls.box(in, out, aperture);
                            });
  }
  static const int kBox[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  // Each pass reaches one pixel further, so two passes draw on a 5x5 area. When a pass fails, the
  // earlier ones stay applied.
  for (int i = 0; i < level; ++i)
    if (!ConvolvePlane3x3(kBox, plane, 9, alpha)) return 0;
  return 1;
}

int SharpenPlane(PlaneId plane, uint8_t* alpha, int strength) {
  if (!PlaneSurface(plane)) return 0;
  if (PlaneIsWide(plane)) {
    float kernel[9];
    // The nine weights add up to about 1 for any strength, so flat areas keep their brightness:
    // strength 1 gives 1.889 in the middle and eight times -0.111.
    std::fill(std::begin(kernel), std::end(kernel), float(strength * -0.11111111f));
    kernel[4] = 1 + strength * 0.8888889f;
    return FilterWholePlane(plane, alpha,
                            [&](const FilterCalls& calls, const FilterImage* in, FilterImage* out) {
                              return calls.filter3x3(in, out, kernel);
                            });
  }
  // The weights add up to 7, the divisor passed below, for the same reason.
  static const int kSharpen[9] = {-1, -1, -1, -1, 15, -1, -1, -1, -1};
  for (int i = 0; i < strength; ++i)
    if (!ConvolvePlane3x3(kSharpen, plane, 7, alpha)) return 0;
  return 1;
}

// Weighs each pixel's 3x3 neighbourhood, repeating the nearest pixel beyond the edges. Kernel
// entries run row by row, entry 4 being the pixel itself.
int ConvolvePlane3x3(const int kernel[9], PlaneId plane, int divisor, uint8_t* alpha) {
  if (!kernel || divisor == 0) return 0;
  Locked s;
  if (!s.Lock(PlaneSurface(plane))) return 0;
  if (s.height < 3) return 0;
  const size_t bytes = size_t(s.height) * s.pitch;
  uint8_t* copy = static_cast<uint8_t*>(std::malloc(bytes));
  if (!copy) return 0;
  std::memcpy(copy, s.pixels, bytes);
  // The alpha bytes are read from a copy too, so that no output feeds a neighbour's input.
  std::vector<uint8_t> alphaCopy;
  if (alpha) alphaCopy.assign(alpha, alpha + size_t(s.width) * s.height);
  Locked in = s;
  in.surface = nullptr;  // the copy is not a locked surface
  in.pixels = copy;
  static const int kDx[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1}, kDy[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      double sum[4] = {0, 0, 0, 0};
      for (int k = 0; k < 9; ++k) {
        int nx = std::clamp(x + kDx[k], 0, s.width - 1), ny = std::clamp(y + kDy[k], 0, s.height - 1);
        Rgb8 p = ToRgb8(in.Get(nx, ny));
        sum[0] += kernel[k] * p.b;
        sum[1] += kernel[k] * p.g;
        sum[2] += kernel[k] * p.r;
        if (alpha) sum[3] += kernel[k] * alphaCopy[size_t(ny) * s.width + nx];
      }
      int v[4];
      // Held to 0..255 before the cast, because a kernel can leave that range: SharpenPlane's, on
      // 200 among eight 100s, gives (3000 - 800) / 7 = 314, stored as 255.
      for (int c = 0; c < 4; ++c) v[c] = int(std::clamp(sum[c] / divisor, 0.0, 255.0));
      s.Put(x, y, FromRgb8(v[0], v[1], v[2]));
      if (alpha) alpha[size_t(y) * s.width + x] = uint8_t(v[3]);
    }
  std::free(copy);
  return 1;
}

int ApplyGreyscaleFilter(PlaneId plane, RECT* rect, int mode) {
  Surface* surface = PlaneSurface(plane);
  if (!surface || !rect) return 0;
  const int maxX = std::min(1024, platform::SurfaceWidth(surface)),
            maxY = std::min(768, platform::SurfaceHeight(surface));
  // The caller's own rectangle is cut to the surface, and to 1024 x 768 at most, so the caller
  // sees the clipped values even when nothing is left of it and 0 is returned.
  rect->left = std::clamp<int32_t>(rect->left, 0, maxX);
  rect->right = std::clamp<int32_t>(rect->right, 0, maxX);
  rect->top = std::clamp<int32_t>(rect->top, 0, maxY);
  rect->bottom = std::clamp<int32_t>(rect->bottom, 0, maxY);
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 0;
  Locked s;
  if (!s.Lock(surface)) return 0;
  for (int y = rect->top; y < rect->bottom; ++y)
    for (int x = rect->left; x < rect->right; ++x) {
      Rgb8 p = ToRgb8(s.Get(x, y));
      // Single-precision weights, summed without rounding each product: pure white gives 254.
      const int grey = int(double(0.3f) * p.r + double(0.59f) * p.g + double(0.11f) * p.b);
      int r = grey, g = grey, b = grey;
      // Modes other than 1 and 2 keep the plain grey. Mode 1 is a warm tint: a grey of 254 becomes
      // red 239, green 199, blue 144.
      if (mode == 1) {
        r = int(grey * double(240.0f / 255.0f));
        g = int(grey * double(200.0f / 255.0f));
        b = int(grey * double(145.0f / 255.0f));
      } else if (mode == 2) {
        const int v = grey;
        // Turns brightness into a run of colours: 0 is blue, 64 cyan, 128 green, 192 yellow, and
        // the top nears red (254 gives 255, 7, 0).
        r = v < 128 ? 0 : v < 192 ? 4 * (v - 128) : 255;
        g = v < 64 ? 4 * v : v < 192 ? 255 : 1023 - 4 * v;
        b = v < 64 ? 255 : v < 128 ? 511 - 4 * v : 0;
      }
      s.Put(x, y, FromRgb8(b, g, r));
    }
  return 1;
}

int FillVerticalGradient(const uint32_t* topColour, const RECT* rect, PlaneId plane,
                         const uint32_t* bottomColour) {
  Surface* surface = PlaneSurface(plane);
  if (!surface || !rect || !topColour || !bottomColour) return 0;
  const int n = rect->bottom - rect->top;
  // A height of 0 returns before the division by n; a negative one counts as done with nothing
  // drawn.
  if (n == 0) return 0;
  if (n < 0) return 1;
  int channel[3], step[3];
  for (int i = 0; i < 3; ++i) {
    const int shift = 8 * i;  // blue, green, red of 0x00RRGGBB
    channel[i] = int(*topColour >> shift & 0xFF);
    int bottom = int(*bottomColour >> shift & 0xFF);
    step[i] = int(double(bottom - channel[i]) / n * 16384);
  }
  for (int y = rect->top; y < rect->bottom; ++y) {
    platform::SurfaceRect row{rect->left, y, rect->right, y + 1};
    // The channels are packed in reverse, red lowest, which is the order handed to
    // ConvertFillColour.
    uint32_t bgr = uint32_t(channel[0]) << 16 | uint32_t(channel[1]) << 8 | uint32_t(channel[2]);
    platform::FillSurfaceRect(surface, &row, ConvertFillColour(bgr));
    for (int i = 0; i < 3; ++i) channel[i] = std::clamp((channel[i] * 16384 + step[i]) / 16384, 0, 255);
  }
  return 1;
}

void WarmImageFilters() {
  // Static, so that repeated calls reach one and the same object. A filter wanted while the helper
  // is still opening the module waits in Filters instead of opening it again.
  static platform::AheadOnce warmer;
  warmer.Start([] { Filters(); });
}
