// Software surfaces with DirectDraw's rules: pixels in one of the display formats, locks that never
// wait, source colour keys, colour fills and fast blits that refuse bad rectangles, and loss and
// restore (the system may take a surface's memory away; tests can make that happen).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Channel masks of a pixel; 16 or 32 bits per pixel (the 24-bit packed forms are not made).
struct SurfaceFormat {
  int bitsPerPixel;
  uint32_t rMask, gMask, bMask;
};

constexpr SurfaceFormat kFormatX8R8G8B8{32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
constexpr SurfaceFormat kFormatR5G6B5{16, 0xF800u, 0x07E0u, 0x001Fu};
constexpr SurfaceFormat kFormatX1R5G5B5{16, 0x7C00u, 0x03E0u, 0x001Fu};

// Left, top inclusive; right, bottom exclusive, as a Windows RECT.
struct SurfaceRect {
  int left, top, right, bottom;
};

// The outcome of a surface call, after DirectDraw's results.
enum class SurfaceResult {
  Ok,
  Busy,         // locked by someone: the call does not wait
  Lost,         // memory taken away: restore first
  InvalidRect,  // empty, inverted or outside the surface
  InvalidArgs,  // null surface, bad size
};

struct Surface;

// A surface of width x height in the format; null when the size is not positive, too large or
// memory runs out. Its pixels are undefined.
Surface* CreateSurface(int width, int height, const SurfaceFormat& format);
void ReleaseSurface(Surface* surface);

// The memory of a surface of width x height at bitsPerPixel, made on any thread with its zeroed
// pages already in place, for a thread that will create such a surface and fill it at once: the
// pages then come without a fault each on that thread. Empty for the small blocks that come from
// the heap, or when memory runs out; what no surface took is given back.
class PreparedBlock {
 public:
  PreparedBlock() = default;
  PreparedBlock(int width, int height, int bitsPerPixel);
  PreparedBlock(PreparedBlock&& other) noexcept;
  PreparedBlock& operator=(PreparedBlock&& other) noexcept;
  PreparedBlock(const PreparedBlock&) = delete;
  PreparedBlock& operator=(const PreparedBlock&) = delete;
  ~PreparedBlock();
  size_t bytes() const { return bytes_; }

 private:
  friend struct BlockTaker;
  void* block_ = nullptr;
  size_t bytes_ = 0;
};

// While it lives, the first surface this thread creates whose memory is the block's size takes the
// block instead of fresh pages.
class SurfaceBlockOffer {
 public:
  explicit SurfaceBlockOffer(PreparedBlock* block);
  ~SurfaceBlockOffer();
  SurfaceBlockOffer(const SurfaceBlockOffer&) = delete;
  SurfaceBlockOffer& operator=(const SurfaceBlockOffer&) = delete;

 private:
  PreparedBlock* previous_;
};

int SurfaceWidth(const Surface* surface);
int SurfaceHeight(const Surface* surface);
const SurfaceFormat& SurfaceFormatOf(const Surface* surface);

// Locks the whole surface: pixels and the row pitch in bytes. Busy when already locked, Lost when lost.
SurfaceResult LockSurface(Surface* surface, void** pixels, int* pitch);
// The same lock for a caller that writes only rows [top, bottom): the other rows keep their stamps.
SurfaceResult LockSurfaceRows(Surface* surface, int top, int bottom, void** pixels, int* pitch);
// The same lock for a caller that only reads the pixels.
SurfaceResult LockSurfaceForReading(Surface* surface, const void** pixels, int* pitch);
void UnlockSurface(Surface* surface);
bool IsSurfaceLocked(const Surface* surface);

// A stamp per row naming its content: two rows of surfaces of one width and pixel size that have
// equal stamps hold the same bytes (rows with different stamps may still be equal). Valid until the
// surface is next written.
const uint64_t* SurfaceRowStamps(const Surface* surface);

// The source colour key (a pixel value in the surface format; low = high).
void SetColourKey(Surface* surface, uint32_t key);
uint32_t GetColourKey(const Surface* surface);

// Fills rect (null: the whole surface) with one pixel value.
SurfaceResult FillSurfaceRect(Surface* surface, const SurfaceRect* rect, uint32_t pixel);

// Copies srcRect (null: the whole source) of src to (x, y) of dst at the same size. With
// useColourKey, source pixels equal to src's colour key are left out. The source rectangle and the
// target area must lie inside their surfaces; dst may be src, overlapping areas included.
SurfaceResult BlitFast(Surface* dst, int x, int y, Surface* src, const SurfaceRect* srcRect,
                       bool useColourKey);

// Loss: a lost surface refuses locks, fills and blits until restored; restoring gives it memory
// back with undefined contents.
bool IsSurfaceLost(const Surface* surface);
SurfaceResult RestoreSurface(Surface* surface);
void SimulateSurfaceLoss(Surface* surface);  // for tests
void SimulateLossOfAllSurfaces();            // every live surface, as a display takeover does
int LiveSurfaceCount();

}  // namespace platform
