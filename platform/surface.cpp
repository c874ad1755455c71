#include "platform/surface.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
//
// Every row of a block carries a stamp naming its content: a write gives the rows it touches either
// a new stamp or one derived from the stamps of what it combined, and a copy of whole rows passes the
// source's stamps on. Rows with equal stamps hold the same bytes, so a copy or a comparison can leave
// out the rows whose stamps already agree.
struct Surface {
  int width = 0, height = 0, pitch = 0;
  SurfaceFormat format{};
  uint8_t* own = nullptr;         // this surface's block
  uint8_t* pixels = nullptr;      // what it shows: its own block, or that of the surface it views
  uint64_t* ownStamps = nullptr;  // a stamp per row of the own block
  uint64_t* stamps = nullptr;     // those of the block it shows
  Surface* viewOf = nullptr;      // the surface whose block it shows (never itself a viewer)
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

size_t RowBytes(const Surface* s) { return size_t(s->width) * size_t(BytesPerPixel(s)); }

std::atomic<uint64_t> g_nextWrite{1};

uint64_t Scramble(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// One stamp from two; different pairs give different stamps but with a chance of 2^-64.
uint64_t Mix(uint64_t a, uint64_t b) { return Scramble(Scramble(a) ^ Scramble(b ^ 0x5851F42D4C957F2Dull)); }

// The stamp of a whole row of one pixel value (what FillSurfaceRect gives whole rows).
uint64_t FilledRowStamp(const Surface* s, uint32_t pixel) { return Mix(Mix(0xF111u, pixel), RowBytes(s)); }

// Rows [top, bottom) of what s shows get stamps no other content has.
void StampNew(Surface* s, int top, int bottom) {
  const uint64_t write = g_nextWrite.fetch_add(1, std::memory_order_relaxed);
  for (int y = top; y < bottom; ++y) s->stamps[y] = Mix(write, uint64_t(y));
}

// Rows of `from`'s block that differ from s's own block by stamp are copied into it, except those
// in [keepTop, keepTop + keepCount) whose own stamp already equals keep[] (their final content) or,
// with replaced, all of those (the write gives every pixel of them).
void CopyChangedRows(Surface* s, const uint8_t* from, const uint64_t* fromStamps, const uint64_t* keep,
                     int keepTop, int keepCount, bool replaced) {
  const size_t rowBytes = RowBytes(s);
  for (int y = 0; y < s->height; ++y) {
    if (s->ownStamps[y] == fromStamps[y]) continue;
    if (keep && y >= keepTop && y < keepTop + keepCount && (replaced || s->ownStamps[y] == keep[y - keepTop]))
      continue;
    std::memcpy(s->own + size_t(y) * s->pitch, from + size_t(y) * s->pitch, rowBytes);
    s->ownStamps[y] = fromStamps[y];
  }
}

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
// overwritten: the caller replaces every pixel, so the old ones need not be kept in s. keep names
// the stamps the rows from keepTop on will have after the write: such rows already right are kept;
// replaced says the write gives every pixel of those rows, so none of them needs the old content.
void Unshare(Surface* s, bool overwritten, const uint64_t* keep = nullptr, int keepTop = 0, int keepCount = 0,
             bool replaced = false) {
  if (s->viewOf) {
    Unlink(s);
    if (!overwritten) CopyChangedRows(s, s->pixels, s->stamps, keep, keepTop, keepCount, replaced);
    s->pixels = s->own;
    s->stamps = s->ownStamps;
    return;
  }
  Surface* heir = s->firstViewer;
  if (!heir) return;
  // The first viewer takes over s's block (the pixels every viewer shows, at the same address)
  // and gives s its own; the other viewers now view the heir.
  std::swap(s->own, heir->own);
  std::swap(s->ownStamps, heir->ownStamps);
  heir->pixels = heir->own;
  heir->stamps = heir->ownStamps;
  heir->viewOf = nullptr;
  heir->firstViewer = heir->nextViewer;
  heir->nextViewer = nullptr;
  for (Surface* v = heir->firstViewer; v; v = v->nextViewer) v->viewOf = heir;
  s->firstViewer = nullptr;
  s->pixels = s->own;
  s->stamps = s->ownStamps;
  if (!overwritten) CopyChangedRows(s, heir->own, heir->ownStamps, keep, keepTop, keepCount, replaced);
}

// dst shows what src shows from now on, as a whole-surface copy would leave it.
void Share(Surface* dst, Surface* src) {
  Surface* owner = src->viewOf ? src->viewOf : src;
  if (dst == owner || dst->viewOf == owner) return;  // the same pixels already
  Unshare(dst, true);
  dst->viewOf = owner;
  dst->pixels = owner->pixels;
  dst->stamps = owner->stamps;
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
void Scribble(Surface* s) {
  std::memset(s->pixels, 0xCD, size_t(s->pitch) * s->height);
  StampNew(s, 0, s->height);
}

// The stamps a write will give its rows, worked out before it: reused, as writes are frequent.
std::vector<uint64_t>& PlanBuffer() {
  thread_local std::vector<uint64_t> buffer;
  return buffer;
}

bool PlanRows(std::vector<uint64_t>* plan, int rows) {
  try {
    if (plan->size() < size_t(rows)) plan->resize(size_t(rows));
  } catch (...) {
    return false;
  }
  return true;
}

// Large blocks are mapped pages: they come zeroed without being touched, so a plane that is made
// but not yet drawn costs no memory, and a released one goes straight back to the system.
constexpr size_t kMappedBlockBytes = 256 * 1024;

int PitchOf(int width, int bitsPerPixel) { return (width * (bitsPerPixel / 8) + 7) & ~7; }

size_t BlockBytes(int pitch, int height) { return (size_t(pitch) * size_t(height) + 63) & ~size_t(63); }
size_t BlockBytes(const Surface* s) { return BlockBytes(s->pitch, s->height); }

// The block offered to this thread's next surface of its size (SurfaceBlockOffer).
thread_local PreparedBlock* g_offeredBlock = nullptr;

}  // namespace

struct BlockTaker {
  static void* Take(size_t bytes) {
    PreparedBlock* offered = g_offeredBlock;
    if (!offered || !offered->block_ || offered->bytes_ != bytes) return nullptr;
    offered->bytes_ = 0;
    return std::exchange(offered->block_, nullptr);
  }
};

namespace {

// A zeroed, 64-byte aligned block for s; null on failure.
uint8_t* AllocBlock(const Surface* s) {
  const size_t bytes = BlockBytes(s);
  if (bytes < kMappedBlockBytes) {
    void* block = std::aligned_alloc(64, bytes);
    if (block) std::memset(block, 0, bytes);
    return static_cast<uint8_t*>(block);
  }
  if (void* prepared = BlockTaker::Take(bytes)) return static_cast<uint8_t*>(prepared);
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : static_cast<uint8_t*>(block);
}

void FreeBlock(Surface* s) {
  if (s->own) {
    if (BlockBytes(s) < kMappedBlockBytes)
      std::free(s->own);
    else
      munmap(s->own, BlockBytes(s));
  }
  delete[] s->ownStamps;
}

}  // namespace

Surface* CreateSurface(int width, int height, const SurfaceFormat& format) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (format.bitsPerPixel != 16 && format.bitsPerPixel != 32) return nullptr;
  Surface* s = new (std::nothrow) Surface;
  if (!s) return nullptr;
  s->width = width;
  s->height = height;
  s->format = format;
  s->pitch = PitchOf(width, format.bitsPerPixel);
  // 64-byte rows of vectors need 64-byte alignment of the block; the size must be a multiple of it.
  s->own = AllocBlock(s);
  s->ownStamps = new (std::nothrow) uint64_t[size_t(height)];
  if (!s->own || !s->ownStamps) {
    FreeBlock(s);
    delete s;
    return nullptr;
  }
  s->pixels = s->own;
  s->stamps = s->ownStamps;
  // The block comes zeroed: its rows are a fill with 0, so that clearing a new surface to 0 writes
  // nothing (and a plane cleared but never drawn keeps no memory).
  const uint64_t zero = FilledRowStamp(s, 0);
  for (int y = 0; y < height; ++y) s->ownStamps[y] = zero;
  try {
    LiveSurfaces().insert(s);
  } catch (...) {
    FreeBlock(s);
    delete s;
    return nullptr;
  }
  return s;
}

void ReleaseSurface(Surface* s) {
  if (!s) return;
  LiveSurfaces().erase(s);
  Unshare(s, true);
  FreeBlock(s);
  delete s;
}

PreparedBlock::PreparedBlock(int width, int height, int bitsPerPixel) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  if (bitsPerPixel != 16 && bitsPerPixel != 32) return;
  const size_t bytes = BlockBytes(PitchOf(width, bitsPerPixel), height);
  if (bytes < kMappedBlockBytes) return;
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return;
  // A write of zero to each page brings it in still zeroed. Not MADV_POPULATE_WRITE: it holds the
  // address space's lock throughout, and the loading thread's own maps and unmaps waited for it.
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  for (size_t at = 0; at < bytes; at += page) static_cast<volatile uint8_t*>(block)[at] = 0;
  block_ = block;
  bytes_ = bytes;
}

PreparedBlock::PreparedBlock(PreparedBlock&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

PreparedBlock& PreparedBlock::operator=(PreparedBlock&& other) noexcept {
  if (this != &other) {
    if (block_) munmap(block_, bytes_);
    block_ = std::exchange(other.block_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

PreparedBlock::~PreparedBlock() {
  if (block_) munmap(block_, bytes_);
}

SurfaceBlockOffer::SurfaceBlockOffer(PreparedBlock* block) : previous_(g_offeredBlock) {
  g_offeredBlock = block;
}

SurfaceBlockOffer::~SurfaceBlockOffer() { g_offeredBlock = previous_; }

int SurfaceWidth(const Surface* s) { return s ? s->width : 0; }
int SurfaceHeight(const Surface* s) { return s ? s->height : 0; }
const SurfaceFormat& SurfaceFormatOf(const Surface* s) {
  static const SurfaceFormat none{0, 0, 0, 0};
  return s ? s->format : none;
}

SurfaceResult LockSurface(Surface* s, void** pixels, int* pitch) {
  return LockSurfaceRows(s, 0, s ? s->height : 0, pixels, pitch);
}

SurfaceResult LockSurfaceRows(Surface* s, int top, int bottom, void** pixels, int* pitch) {
  SurfaceResult r = CheckUsable(s);
  if (r != SurfaceResult::Ok) return r;
  if (!pixels || !pitch) return SurfaceResult::InvalidArgs;
  top = std::max(top, 0);
  bottom = std::min(bottom, s->height);
  Unshare(s, false);
  if (top < bottom) StampNew(s, top, bottom);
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

const uint64_t* SurfaceRowStamps(const Surface* s) { return s ? s->stamps : nullptr; }

void SetColourKey(Surface* s, uint32_t key) {
  if (s) s->colourKey = key;
}

uint32_t GetColourKey(const Surface* s) { return s ? s->colourKey : 0; }

SurfaceResult FillSurfaceRect(Surface* s, const SurfaceRect* rect, uint32_t pixel) {
  SurfaceResult r = CheckUsable(s);
  if (r != SurfaceResult::Ok) return r;
  SurfaceRect area = rect ? *rect : SurfaceRect{0, 0, s->width, s->height};
  if (!RectInside(area, s->width, s->height)) return SurfaceResult::InvalidRect;
  const bool whole = area.left == 0 && area.top == 0 && area.right == s->width && area.bottom == s->height;
  const bool wholeRows = area.left == 0 && area.right == s->width;
  // A whole row of one value is the same content wherever it is; a part of a row depends on the rest.
  const uint64_t op = wholeRows ? FilledRowStamp(s, pixel)
                                : Mix(Mix(0xF111u, pixel), uint64_t(area.left) | uint64_t(area.right) << 21);
  std::vector<uint64_t>& after = PlanBuffer();
  if (!PlanRows(&after, area.bottom - area.top)) return SurfaceResult::InvalidArgs;
  for (int y = area.top; y < area.bottom; ++y) after[y - area.top] = wholeRows ? op : Mix(s->stamps[y], op);
  Unshare(s, whole, after.data(), area.top, area.bottom - area.top, wholeRows);
  int count = area.right - area.left;
  for (int y = area.top; y < area.bottom; ++y) {
    if (s->stamps[y] == after[y - area.top]) continue;
    s->stamps[y] = after[y - area.top];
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
  // Whole rows copied plainly carry the source's stamps; anything else derives them from both.
  const bool wholeRows = !useColourKey && from.left == 0 && x == 0 && w == src->width && w == dst->width;
  const uint64_t op = Mix(Mix(useColourKey ? 0xB118u : 0xB117u, useColourKey ? src->colourKey : 0),
                          uint64_t(from.left) | uint64_t(x) << 21 | uint64_t(w) << 42);
  std::vector<uint64_t>& after = PlanBuffer();
  if (!PlanRows(&after, h)) return SurfaceResult::InvalidArgs;
  for (int row = 0; row < h; ++row) {
    const uint64_t source = src->stamps[from.top + row];
    after[row] = wholeRows ? source : Mix(dst->stamps[y + row], Mix(source, op));
  }
  // A keyed or partial copy keeps some of the old pixels. Rows that already hold what the copy
  // leaves are kept as they are, unless the copy reads them too (a copy within one surface).
  Unshare(dst, false, dst == src ? nullptr : after.data(), y, h, wholeRows);
  const int bpp = BytesPerPixel(src);
  const size_t rowBytes = size_t(w) * bpp;
  auto srcRow = [&](int row) {
    return src->pixels + size_t(from.top + row) * src->pitch + size_t(from.left) * bpp;
  };
  auto dstRow = [&](int row) { return dst->pixels + size_t(y + row) * dst->pitch + size_t(x) * bpp; };
  // Rows that already hold what the copy would leave are not written (nor read: their content is
  // the same before and after, so a self-copy that reads them later reads the same).
  auto done = [&](int row) {
    if (dst->stamps[y + row] == after[row]) return true;
    dst->stamps[y + row] = after[row];
    return false;
  };

  if (!useColourKey) {
    // Rows in the order that never overwrites a source row before it is read; memmove inside a row.
    bool upward = dst == src && y > from.top;
    for (int i = 0; i < h; ++i) {
      int row = upward ? h - 1 - i : i;
      if (!done(row)) std::memmove(dstRow(row), srcRow(row), rowBytes);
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
    if (done(row)) continue;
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
