/*
 * Loads screen pictures into planes and masks into buffers, and brackets the drawing of a new page
 * with a snapshot and a transition. SnapshotShownScreen has to run before the page is drawn and
 * StartScreenTransition after it, because the second copies plane 2040 back and then frees it.
 * Buffers live in a MaskBuffer that is emptied before each refill.
 */
#include "screens/screen_common.h"

#include <cstdlib>
#include <cstring>

#include "display/blend.h"
#include "display/transition.h"
#include "resources/archive.h"
#include "screens/input_commands.h"

namespace {

constexpr PlaneId kFirstPartPlane = 923;
constexpr PlaneId kSnapshotPlane = 2040;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;
constexpr int kOpenTransitionType = 142;
constexpr uint32_t kOpenTransitionMs = 300;

}  // namespace

int LoadScreenParts(const char* name, ZokFrameInfo* parts, int maxParts) {
  const char* archive = FindImageArchive(name);
  const int frames = GetZokFrameCount(archive, name);
  if (frames <= 0) return 0;
  const int n = frames < maxParts ? frames : maxParts;
  // Frames count from 1 but planes and parts from 0: frame 3 goes to plane 925 and parts[2]. If it
  // fails, planes 923 and 924 are freed.
  for (int k = 1; k <= n; ++k) {
    int bits = 0;
    if (!LoadImageToPlaneWithInfo(name, kFirstPartPlane + k - 1, k, &parts[k - 1], &bits, archive)) {
      // The screen frees as many parts as it counts, none here: the planes made so far go now.
      FreeScreenPlanes(kFirstPartPlane, k - 1);
      return 0;
    }
  }
  return n;
}

void FreeScreenPlanes(PlaneId first, int count) {
  for (int i = 0; i < count; ++i) FreePlane(first + i);
}

int LoadScreenMask(const char* name, int imageNo, MaskBuffer* out, int width, int minWidth, int minHeight) {
  // The old contents are freed first, so out must be zeroed or hold an earlier mask; an
  // uninitialised block pointer would reach free.
  FreeScreenMask(out);
  int w = 0, h = 0;
  if (!LoadMaskImage(FindImageArchive(name), name, imageNo, &out->block, &out->data, &w, &h)) return 0;
  // Width 0 turns off only the exact check; the minimums still apply.
  if ((width != 0 && w != width) || w < minWidth || h < minHeight) {
    FreeScreenMask(out);
    return 0;
  }
  out->width = w;
  out->height = h;
  return 1;
}

void FreeScreenMask(MaskBuffer* buffer) {
  // Only block is the pointer to free; data is the one to use. The reset after it makes a second
  // call harmless, as free ignores null.
  std::free(buffer->block);
  *buffer = MaskBuffer{};
}

int AllocScreenBuffer(MaskBuffer* buffer, size_t bytes) {
  FreeScreenMask(buffer);
  buffer->data = AllocZeroedAlignedBuffer(bytes, &buffer->block);
  return buffer->data ? 1 : 0;
}

void CopyWholePlane(PlaneId dst, PlaneId src, int colourKey) {
  int w = 0, h = 0;
  if (!GetPlaneSize(src, &w, &h)) return;
  const RECT whole{0, 0, w, h};
  // One rectangle, sized from src, serves both sides, so nothing is scaled.
  const BlitEntry list[] = {{dst, src, &whole, &whole, colourKey ? kBlitColourKey : 0u},
                            {kEndOfBlitList, 0, nullptr, nullptr, 0}};
  BlitList(list);
}

int SnapshotShownScreen() {
  if (!CreatePlane(kSnapshotPlane, kScreenWidth, kScreenHeight)) return 0;
  CopyWholePlane(kSnapshotPlane, 1, 0);
  return 1;
}

void StartScreenTransition() {
  CopyWholePlane(g_transition.pageShown, kSnapshotPlane, 0);
  FreePlane(kSnapshotPlane);
  StartTransition(kOpenTransitionType, kOpenTransitionMs);
}

bool ScreenKeys::Up() const { return IsKeyRepeat(keys, KeyBit::Up) || IsPadRepeat(pad, PadBit::Up); }
bool ScreenKeys::Down() const { return IsKeyRepeat(keys, KeyBit::Down) || IsPadRepeat(pad, PadBit::Down); }
bool ScreenKeys::Left() const { return IsKeyRepeat(keys, KeyBit::Left) || IsPadRepeat(pad, PadBit::Left); }
bool ScreenKeys::Right() const { return IsKeyRepeat(keys, KeyBit::Right) || IsPadRepeat(pad, PadBit::Right); }

ScreenKeys MakeScreenKeys(const InputButtons* keys, const InputButtons* pad) {
  // Static because ScreenKeys holds references, which a local would leave dangling. A null device
  // reads as no buttons, and the result must not outlive keys or pad.
  static const InputButtons kNothing{};
  return ScreenKeys{keys ? *keys : kNothing, pad ? *pad : kNothing};
}
