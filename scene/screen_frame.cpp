// The screen frame: letterbox bars or a framing picture, faded in and out with the transitions.
#include <cstdlib>

#include "display/blend.h"
#include "resources/zok.h"
#include "scene/face_portrait.h"
#include "scene/overlays.h"

// mask points into the block that maskAllocation owns; only the block is freed, and both are
// replaced together.
ScreenFrame g_screenFrame;

namespace {

constexpr int W = 1024, H = 768;
// Rows 87 to 680 stay free between the bars.
constexpr RECT kBars[2] = {{0, 0, W, 87}, {0, 681, W, H}};
// The strips leave an opening of 764 x 490 pixels and don't overlap, so no pixel is blended twice.
constexpr RECT kTvBorders[4] = {{0, 0, W, 38}, {0, 528, W, H}, {0, 38, 18, 528}, {782, 38, W, 528}};

void StopClock(TweenTimer& t) { t.active = 0, t.elapsed = 0, t.duration = 0; }

bool ClockRuns() { return g_screenFrame.fadeClock.active != 0; }

void BlendThroughMask(const RECT& r, int alpha, bool fading) {
  ScreenFrame& f = g_screenFrame;
  if (!f.mask) return;
  const SIZE size{r.right - r.left, r.bottom - r.top};
  const POINT at{r.left, r.top};
  MaskRectBackup backup{};
  // The fade scales the mask bytes in place for one blend and puts them back afterwards. Without
  // the restore each frame would scale values already scaled, and the frame would vanish for good.
  if (fading) ScaleMaskRect(&r, &backup, uint16_t(alpha), f.mask, W);
  BlendPlanes(1, 1, kScreenFramePlane, at, at, at, size, 0, f.mask, MaskAlpha, size_t(W) * H);
  if (fading) RestoreMaskRect(&backup);
}

}  // namespace

// Only prepares the change: it loads what the kind needs and sets fading. The fade starts when
// ArmScreenFrameFade sets the clock going.
int SetScreenFrame(int kind) {
  ScreenFrame& f = g_screenFrame;
  StopClock(f.fadeClock);
  // Kinds outside 0..3 name no frame.
  if (kind < 0 || kind > 3) kind = 0;
  // Asking for the current kind also drops a change that was still waiting to fade.
  if (kind == f.kind) {
    f.fading = 0;
    return 1;
  }
  f.previousKind = f.kind;
  f.kind = 0;
  // A change that fails leaves no frame: a change before it still waiting for its transition would
  // otherwise fade the old frame in with that transition.
  f.fading = 0;
  if (kind == 1) {
    FreePlane(kScreenFramePlane);
    if (!CreatePlane(kScreenFramePlane, W, H)) return 0;
  } else if (kind >= 2) {
    // The picture of a frame switched off stays for its fade-out; a new one replaces it.
    void* block = nullptr;
    uint8_t* mask = nullptr;
    ZokFrameInfo frame{};
    int w = 0, h = 0;
    if (!LoadMaskedPicture(kind == 2 ? "sepfrm" : "tvfrm", kScreenFramePlane, &frame, &block, &mask))
      return 0;
    // The picture must be exactly 1024 x 768, because BlendThroughMask uses W as the mask's row
    // length and W * H as its size.
    if (!GetPlaneSize(kScreenFramePlane, &w, &h) || w != W || h != H) {
      std::free(block);
      FreePlane(kScreenFramePlane);
      return 0;
    }
    // The old mask is freed only now, after the new picture has passed its checks.
    std::free(f.maskAllocation);
    f.maskAllocation = block;
    f.mask = mask;
  }
  f.kind = kind;
  f.fading = 1;
  f.direction = kind != 0 ? 1 : -1;
  return 1;
}

void FreeScreenFrame() {
  std::free(g_screenFrame.maskAllocation);
  g_screenFrame = ScreenFrame{};
  FreePlane(kScreenFramePlane);
}

void ArmScreenFrameFade(uint32_t durationMs) {
  ScreenFrame& f = g_screenFrame;
  if (!f.fading || ClockRuns()) return;
  // A clock that already runs is left alone by the test above. A duration of 0 creates an inactive
  // clock.
  f.fadeClock = TweenTimer{0, durationMs != 0 ? 1 : 0, 0, durationMs, 1, 0, 0};
  // A cut shows the frame's end state at once.
  if (durationMs == 0) f.fading = 0;
}

// Keeps the elapsed time, so the strength jumps: 300 ms into a 1000 ms fade alpha is 76, and after
// a change to 600 ms it is 127. A duration at or below the elapsed time ends the fade at once.
void RetimeScreenFrameFade(uint32_t durationMs) {
  ScreenFrame& f = g_screenFrame;
  if (!f.fading || !ClockRuns()) return;
  f.fadeClock.duration = durationMs;
  if (durationMs == 0 || f.fadeClock.elapsed >= durationMs) {
    StopClock(f.fadeClock);
    f.fading = 0;
  }
}

int PaintScreenFrame(uint32_t elapsedMs) {
  ScreenFrame& f = g_screenFrame;
  if (f.kind == 0 && !ClockRuns()) {
    f.fading = 0;
    return 0;
  }
  // The remainder keeps one step below 120 ms: 50 advances by 50, and 130 by 10.
  AdvanceTween(&f.fadeClock, elapsedMs % 120);
  const bool fading = f.fading && ClockRuns();
  int alpha = 255;
  if (fading && f.fadeClock.duration != 0)
    alpha = int(double(f.fadeClock.elapsed) / double(f.fadeClock.duration) * 255.0);
  if (f.direction < 0) alpha = 255 - alpha;
  // During a fade-out kind is already 0, so the previous kind is drawn until the clock stops.
  const int kind = f.kind != 0 ? f.kind : (ClockRuns() ? f.previousKind : 0);
  if (kind == 1) {
    for (const RECT& bar : kBars) {
      // While fading, the cleared bar is blended from the frame plane; at rest the screen rows are
      // cleared directly.
      if (fading) {
        ClearPlaneRect(kScreenFramePlane, &bar);
        const POINT at{bar.left, bar.top};
        BlendPlanes(1, 1, kScreenFramePlane, at, at, at, SIZE{bar.right - bar.left, bar.bottom - bar.top},
                    uint16_t(alpha), nullptr, 0);
      } else {
        ClearPlaneRect(1, &bar);
      }
    }
  } else if (kind == 2) {
    BlendThroughMask(RECT{0, 0, W, H}, alpha, fading);
  } else if (kind == 3) {
    for (const RECT& r : kTvBorders) BlendThroughMask(r, alpha, fading);
  }
  // Cleared after the drawing, so this call still paints with the fade's alpha and later ones draw
  // at full strength.
  if (f.fading && f.fadeClock.duration != 0 && f.fadeClock.elapsed >= f.fadeClock.duration) f.fading = 0;
  return 1;
}
