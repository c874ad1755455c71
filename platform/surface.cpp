#include "platform/surface.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {

// A whole-surface copy between two surfaces of one size and format does not move the pixels: the
// target shows the source's memory until either of them is written, and the first write gives
// each its own memory again (copying only when the write keeps some of the old pixels). Every
// surface keeps its own block all the time, so that the hand-back never allocates.
struct Surface {
  int width = 0, height = 0, pitch = 0;
  SurfaceFormat format{};
  uint8_t* own = nullptr;     // this surface's block
  uint8_t* pixels = nullptr;  // what it shows: its own block, or that of the surface it views
  Surface* viewOf = nullptr;  // the surface whose block it shows (never itself a viewer)
  Surface* firstViewer = nullptr;
  Surface* nextViewer = nullptr;  // the next viewer of viewOf
  uint32_t colourKey = 0;
  bool locked = false;
  bool lost = false;
};

namespace {

constexpr int kMaxSide = 16384;

std::unordered_set<Surface*>& LiveSurfaces() {
  static std::unordered_set<Surface*> live;
  return live;
}

int BytesPerPixel(const Surface* s) { return s->format.bitsPerPixel / 8; }

size_t BlockBytes(const Surface* s) { return size_t(s->pitch) * s->height; }

void Unlink(Surface* viewer) {
  Surface* owner = viewer->viewOf;
  for (Surface** at = &owner->firstViewer; *at; at = &(*at)->nextViewer)
    if (*at == viewer) {
      *at = viewer->nextViewer;
      break;
    }
  viewer->viewOf = nullptr;
  viewer->nextViewer = nullptr;
}

// Before s is written: s shows its own block again, and whoever viewed s keeps the old pixels.
// overwritten: the caller replaces every pixel, so the old ones need not be kept in s.
void Unshare(Surface* s, bool overwritten) {
  if (s->viewOf) {
    Unlink(s);
    if (!overwritten) std::memcpy(s->own, s->pixels, BlockBytes(s));
    s->pixels = s->own;
    return;
  }
  Surface* heir = s->firstViewer;
  if (!heir) return;
  // The first viewer takes over s's block (the pixels every viewer shows, at the same address)
  // and gives s its own; the other viewers now view the heir.
  std::swap(s->own, heir->own);
  heir->pixels = heir->own;
  heir->viewOf = nullptr;
  heir->firstViewer = heir->nextViewer;
  heir->nextViewer = nullptr;
  for (Surface* v = heir->firstViewer; v; v = v->nextViewer) v->viewOf = heir;
  s->firstViewer = nullptr;
  s->pixels = s->own;
  if (!overwritten) std::memcpy(s->own, heir->own, BlockBytes(s));
}

// dst shows what src shows from now on, as a whole-surface copy would leave it.
void Share(Surface* dst, Surface* src) {
  Surface* owner = src->viewOf ? src->viewOf : src;
  if (dst == owner || dst->viewOf == owner) return;  // the same pixels already
  Unshare(dst, true);
  dst->viewOf = owner;
  dst->pixels = owner->pixels;
  dst->nextViewer = owner->firstViewer;
  owner->firstViewer = dst;
}

bool RectInside(const SurfaceRect& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
         r.bottom <= height;
}

SurfaceResult CheckUsable(const Surface* s) {
  if (!s) return SurfaceResult::InvalidArgs;
  if (s->lost) return SurfaceResult::Lost;
  if (s->locked) return SurfaceResult::Busy;
  return SurfaceResult::Ok;
}

// A recognisable pattern where memory came back from a loss, so that nobody mistakes it for a picture.
void Scribble(Surface* s) { std::memset(s->pixels, 0xCD, size_t(s->pitch) * s->height); }

}  // namespace

Surface* CreateSurface(int width, int height, const SurfaceFormat& format) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (format.bitsPerPixel != 16 && format.bitsPerPixel != 32) return nullptr;
  Surface* s = new (std::nothrow) Surface;
  if (!s) return nullptr;
  s->width = width;
  s->height = height;
  s->format = format;
  s->pitch = (width * (format.bitsPerPixel / 8) + 7) & ~7;
  size_t bytes = size_t(s->pitch) * height;
  // 64-byte rows of vectors need 64-byte alignment of the block; the size must be a multiple of it.
  s->own = static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) & ~size_t(63)));
  if (!s->own) {
    delete s;
    return nullptr;
  }
  s->pixels = s->own;
  std::memset(s->pixels, 0, bytes);
  try {
    LiveSurfaces().insert(s);
  } catch (...) {
    std::free(s->own);
    delete s;
    return nullptr;
  }
  return s;
}

void ReleaseSurface(Surface* s) {
  if (!s) return;
  LiveSurfaces().erase(s);
  Unshare(s, true);
  std::free(s->own);
  delete s;
}

int SurfaceWidth(const Surface* s) { return s ? s->width : 0; }
int SurfaceHeight(const Surface* s) { return s ? s->height : 0; }
const SurfaceFormat& SurfaceFormatOf(const Surface* s) {
  static const SurfaceFormat none{0, 0, 0, 0};
  return s ? s->format : none;
}

SurfaceResult LockSurface(Surface* s, void** pixels, int* pitch) {
  SurfaceResult r = CheckUsable(s);
  if (r != SurfaceResult::Ok) return r;
  if (!pixels || !pitch) return SurfaceResult::InvalidArgs;
  Unshare(s, false);
  s->locked = true;
  *pixels = s->pixels;
  *pitch = s->pitch;
  return SurfaceResult::Ok;
}

SurfaceResult LockSurfaceForReading(Surface* s, const void** pixels, int* pitch) {
  SurfaceResult r = CheckUsable(s);
  if (r != SurfaceResult::Ok) return r;
  if (!pixels || !pitch) return SurfaceResult::InvalidArgs;
  s->locked = true;
  *pixels = s->pixels;
  *pitch = s->pitch;
  return SurfaceResult::Ok;
}

void UnlockSurface(Surface* s) {
  if (s) s->locked = false;
}

bool IsSurfaceLocked(const Surface* s) { return s && s->locked; }

void SetColourKey(Surface* s, uint32_t key) {
  if (s) s->colourKey = key;
}

uint32_t GetColourKey(const Surface* s) { return s ? s->colourKey : 0; }

SurfaceResult FillSurfaceRect(Surface* s, const SurfaceRect* rect, uint32_t pixel) {
  SurfaceResult r = CheckUsable(s);
  if (r != SurfaceResult::Ok) return r;
  SurfaceRect area = rect ? *rect : SurfaceRect{0, 0, s->width, s->height};
  if (!RectInside(area, s->width, s->height)) return SurfaceResult::InvalidRect;
  Unshare(s, area.left == 0 && area.top == 0 && area.right == s->width && area.bottom == s->height);
  int count = area.right - area.left;
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* row = s->pixels + size_t(y) * s->pitch;
    if (s->format.bitsPerPixel == 32) {
      uint32_t* p = reinterpret_cast<uint32_t*>(row) + area.left;
      for (int i = 0; i < count; ++i) p[i] = pixel;
    } else {
      uint16_t* p = reinterpret_cast<uint16_t*>(row) + area.left;
      for (int i = 0; i < count; ++i) p[i] = uint16_t(pixel);
    }
  }
  return SurfaceResult::Ok;
}

namespace {

template <typename Pixel>
void KeyedRow(Pixel* dst, const Pixel* src, int count, Pixel key) {
  for (int i = 0; i < count; ++i)
    if (src[i] != key) dst[i] = src[i];
}

}  // namespace

SurfaceResult BlitFast(Surface* dst, int x, int y, Surface* src, const SurfaceRect* srcRect,
                       bool useColourKey) {
  SurfaceResult r = CheckUsable(dst);
  if (r != SurfaceResult::Ok) return r;
  r = CheckUsable(src);
  if (r != SurfaceResult::Ok) return r;
  if (dst->format.bitsPerPixel != src->format.bitsPerPixel) return SurfaceResult::InvalidArgs;
  SurfaceRect from = srcRect ? *srcRect : SurfaceRect{0, 0, src->width, src->height};
  if (!RectInside(from, src->width, src->height)) return SurfaceResult::InvalidRect;
  int w = from.right - from.left, h = from.bottom - from.top;
  SurfaceRect to{x, y, x + w, y + h};
  if (!RectInside(to, dst->width, dst->height)) return SurfaceResult::InvalidRect;

  const bool whole = from.left == 0 && from.top == 0 && w == src->width && h == src->height && x == 0 &&
                     y == 0 && w == dst->width && h == dst->height;
  if (whole && !useColourKey && dst != src && src->pitch == dst->pitch) {
    Share(dst, src);
    return SurfaceResult::Ok;
  }
  Unshare(dst, false);  // a keyed or partial copy keeps some of the old pixels
  const int bpp = BytesPerPixel(src);
  const size_t rowBytes = size_t(w) * bpp;
  auto srcRow = [&](int row) {
    return src->pixels + size_t(from.top + row) * src->pitch + size_t(from.left) * bpp;
  };
  auto dstRow = [&](int row) { return dst->pixels + size_t(y + row) * dst->pitch + size_t(x) * bpp; };

  if (!useColourKey) {
    if (dst != src && from.left == 0 && x == 0 && w == src->width && w == dst->width &&
        src->pitch == dst->pitch) {
      std::memcpy(dstRow(0), srcRow(0), size_t(src->pitch) * (h - 1) + rowBytes);
      return SurfaceResult::Ok;
    }
    // Rows in the order that never overwrites a source row before it is read; memmove inside a row.
    bool upward = dst == src && y > from.top;
    for (int i = 0; i < h; ++i) {
      int row = upward ? h - 1 - i : i;
      std::memmove(dstRow(row), srcRow(row), rowBytes);
    }
    return SurfaceResult::Ok;
  }

  // A keyed self-blit reads from a copy when the areas overlap.
  std::vector<uint8_t> copy;
  bool overlap = dst == src && from.left < to.right && to.left < from.right && from.top < to.bottom &&
                 to.top < from.bottom;
  if (overlap) {
    try {
      copy.resize(rowBytes * h);
    } catch (...) {
      return SurfaceResult::InvalidArgs;
    }
    for (int row = 0; row < h; ++row) std::memcpy(copy.data() + rowBytes * row, srcRow(row), rowBytes);
  }
  for (int row = 0; row < h; ++row) {
    const uint8_t* s = overlap ? copy.data() + rowBytes * row : srcRow(row);
    if (bpp == 4)
      KeyedRow(reinterpret_cast<uint32_t*>(dstRow(row)), reinterpret_cast<const uint32_t*>(s), w,
               src->colourKey);
    else
      KeyedRow(reinterpret_cast<uint16_t*>(dstRow(row)), reinterpret_cast<const uint16_t*>(s), w,
               uint16_t(src->colourKey));
  }
  return SurfaceResult::Ok;
}

bool IsSurfaceLost(const Surface* s) { return s && s->lost; }

SurfaceResult RestoreSurface(Surface* s) {
  if (!s) return SurfaceResult::InvalidArgs;
  if (s->lost) {
    s->lost = false;
    Unshare(s, true);
    Scribble(s);
  }
  return SurfaceResult::Ok;
}

void SimulateSurfaceLoss(Surface* s) {
  if (!s) return;
  s->lost = true;
  s->locked = false;
  Unshare(s, true);
  Scribble(s);
}

void SimulateLossOfAllSurfaces() {
  for (Surface* s : LiveSurfaces()) SimulateSurfaceLoss(s);
}

int LiveSurfaceCount() { return int(LiveSurfaces().size()); }

}  // namespace platform
