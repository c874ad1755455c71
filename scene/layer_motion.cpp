/*
 * Moves and shakes the layers on a shared clock and handles what interrupts or rearranges them:
 * hurrying, stopping, exchanging and reloading. StartPendingLayerMoves arms the clocks for layers
 * already flagged as moving or zooming and prepares the page to fade from; UpdateLayerMotion then
 * places the layers from the elapsed time until none is moving. Where a clock set is passed, bit 1
 * means moves and bit 2 zooms. The zoom tweens share this clock delay and easing code, and moved
 * layers with a transform are laid out again.
 */
#include "scene/layer_motion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/planes.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "resources/archive.h"
#include "resources/zok.h"
#include "scene/animation.h"
#include "scene/layer_geometry.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/screens.h"
#include "script/messages.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/message.h"

namespace {

constexpr uint32_t kFinishMs = 100;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kFileNameBytes = 64;

RECT Offset(const RECT& r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A quake's offset on one axis: uniform in -(a >> 1) .. a - (a >> 1). A negative amplitude (only
// a save can hold one) shakes nothing rather than divide by zero at -1.
int QuakeOffset(int amplitude) {
  if (amplitude <= 0) return 0;
  // An amplitude of 5 draws 0..5 and takes off 2, giving -2..3.
  return platform::Random() % (amplitude + 1) - (amplitude >> 1);
}

// Moves the layer to where it stands e ms into the clock; false while its own delay runs.
bool StepMove(int k, uint32_t e, int easing) {
  LayerRecord& l = g_layers[k];
  if (e < l.delayMs) return false;
  const int dx = l.moveDx, dy = l.moveDy;
  // Summed in 64 bits so that a long delay plus a long duration can't wrap and end the move early.
  if (uint64_t(e) >= uint64_t(l.delayMs) + l.moveMs) {
    // The background moves by sliding its source window, a sprite by its place on the screen. For
    // a quake the deltas are amplitudes, so it ends where it began.
    if (k == 0)
      l.srcRect = Offset(l.moveFrom, dx, dy);
    else
      l.dstRect = l.quake ? l.moveFrom : Offset(l.moveFrom, dx, dy);
    if (l.fadeMode < 0) {
      l.visible = 0;
      l.fillColour = l.fadeMode == -1 ? 0 : kWhite;
      l.imageName[0] = 0;
    }
    l.moving = 0;
    return true;
  }
  // moveMs > 0 here: the end test above catches a zero duration.
  const double p = LayerEasing(easing, double(e - l.delayMs) / double(l.moveMs));
  // Offsets are taken from moveFrom at each step, so the truncated fractions don't add up over the
  // frames.
  const int ox = int(dx * p), oy = int(dy * p);
  if (k == 0) {
    l.srcRect = Offset(l.moveFrom, ox, oy);
  } else if (l.quake) {
    if (dx != 0) {
      const int r = QuakeOffset(dx);
      l.dstRect.left = l.moveFrom.left + r;
      l.dstRect.right = l.moveFrom.right + r;
    }
    if (dy != 0) {
      const int r = QuakeOffset(dy);
      l.dstRect.top = l.moveFrom.top + r;
      l.dstRect.bottom = l.moveFrom.bottom + r;
    }
  } else {
    l.dstRect = Offset(l.moveFrom, ox, oy);
  }
  return true;
}

// A scaled or rotated layer's transform geometry follows its new position; a changed source
// window (or, rotated, a changed size) makes the transformed picture render again.
void FollowTransform(int k) {
  LayerRecord& l = g_layers[k];
  const RECT oldSrc = l.zoomSrcRect, oldDst = l.zoomDstRect;
  if (k == 0) {
    ZoomBackground(l.scaleX, l.scaleY, g_backgroundZoomCentre.x, g_backgroundZoomCentre.y);
    if (l.geometryValid && !SameRect(oldSrc, l.zoomSrcRect)) l.rerender = 1;
    return;
  }
  LayoutSpriteTransform(k - 1, l.scaleX, l.scaleY, l.angle);
  if (!l.geometryValid) return;
  // Without rotation, a sprite wholly on the screen keeps its source while it moves. Where a
  // screen edge cuts it, the crop changes with the position and the picture is stale.
  if (l.angle == 0.0) {
    if (!SameRect(oldSrc, l.zoomSrcRect)) l.rerender = 1;
  } else if (oldDst.right - oldDst.left != l.zoomDstRect.right - l.zoomDstRect.left ||
             oldDst.bottom - oldDst.top != l.zoomDstRect.bottom - l.zoomDstRect.top) {
    l.rerender = 1;
  }
}

void HurryClock(LayerClock& c, bool zoom, int mode) {
  if (mode == 0) {
    // The start time stays, so time already spent counts in full against the shorter spans: a 900
    // ms move that is 400 ms in gets 300 ms and ends on its next step.
    c.delayMs /= 3;
    for (LayerRecord& l : g_layers) {
      uint32_t& delay = zoom ? l.zoomDelayMs : l.delayMs;
      uint32_t& duration = zoom ? l.zoomMs : l.moveMs;
      delay /= 3;
      duration /= 3;
    }
  } else {
    // Dropping the delay also skips the step that shows hidden layers when it runs out, so a
    // hidden layer's motion is cancelled. Durations become kFinishMs, counted from the unchanged
    // start time.
    c.delayPending = 0;
    for (LayerRecord& l : g_layers) {
      int32_t& running = zoom ? l.zooming : l.moving;
      if (!l.visible && running) running = 0;
      (zoom ? l.zoomDelayMs : l.delayMs) = 0;
      (zoom ? l.zoomMs : l.moveMs) = kFinishMs;
    }
  }
}

// Plane 2015 holds the page faded from: a copy of the shown page for a fade-in, else white for
// whiteMode, else black.
void PrepareFadeSource(int fadeMode, int whiteMode) {
  if (!CreatePlane(kFadeSourcePlane, 1024, 768)) return;
  if (fadeMode > 0) {
    static const RECT whole{0, 0, 1024, 768};
    BlitOne(kFadeSourcePlane, g_transition.pageShown, &whole, &whole);
  } else {
    FillPlane(kFadeSourcePlane, fadeMode == whiteMode ? 0xFFFFFFu : 0u);
  }
}

void FreeMasks(LayerRecord& l) {
  std::free(l.maskAlloc);
  l.maskAlloc = nullptr;
  l.mask = nullptr;
  l.maskWidth = l.maskHeight = 0;
  std::free(l.transformMaskAlloc);
  l.transformMaskAlloc = nullptr;
  l.transformMask = nullptr;
}

// Loads an exchanged layer again into its own planes; false on the first failure.
bool RebuildLayer(int layer) {
  LayerRecord& l = g_layers[layer];
  // The transform buffer isn't freed here: both callers run FreeMasks first, and without that this
  // would leak it.
  l.transformMaskAlloc = nullptr;
  l.transformMask = nullptr;
  if (l.transformed) l.rerender = 1;
  char base[kLayerNameBytes + 1];
  if (!l.animated) {
    if (!l.imageName[0]) return true;
    std::memcpy(base, l.imageName, kLayerNameBytes);
    base[kLayerNameBytes] = 0;
    char file[kFileNameBytes], archive[32];
    const int n = std::snprintf(file, sizeof file, "%s.zok", base);
    if (n <= 0 || n >= int(sizeof file)) return false;
    FindSpriteArchive(archive, file);
    if (!LoadImageWithOverlays(LayerPicturePlane(layer), l.overlayMask, archive, file, l.colourFilter))
      return false;
    if (!LoadLayerMask(l, base, l.colourFilter)) return false;
    // Loading brings back the unfiltered picture, so the layer's filter is applied again.
    if (l.filterStrength != 0 && !ApplyLayerFilter(layer, l.filterKind, l.filterStrength, 1)) return false;
  } else {
    if (!LoadAnimationFrames(layer)) return false;
    const AnimationSlot& slot = g_animSlots[layer];
    std::memcpy(base, slot.name, sizeof slot.name);
    base[sizeof slot.name] = 0;
    if (!LoadLayerMask(l, base, 0)) return false;
  }
  return CreatePlane(kLayerWorkPlaneBase + layer, l.maskWidth, l.maskHeight) != 0;
}

}  // namespace

int ReloadSpriteLayer(int layer) {
  if (layer < 0 || layer >= kLayerCount) return 0;
  FreeMasks(g_layers[layer]);
  return RebuildLayer(layer) ? 1 : 0;
}

// The record changes only once both reads have succeeded. A mask it already holds is not freed
// here, so the caller must release it first.
bool LoadLayerMask(LayerRecord& l, const char* base, int colourFilter) {
  char file[kFileNameBytes], archive[32];
  const int n = std::snprintf(file, sizeof file, "%s.msk", base);
  if (n <= 0 || n >= int(sizeof file)) return false;
  FindSpriteArchive(archive, file);
  ZokFrameInfo info{};
  int bits = 0;
  if (!GetZokFrameInfo(file, archive, &info, &bits, 1, 1) || bits != 8) return false;
  void* block = nullptr;
  uint8_t* mask = nullptr;
  if (!LoadZokIndexedFrame(file, archive, &info, &block, &mask, 1, colourFilter)) return false;
  l.maskAlloc = block;
  l.mask = mask;
  l.maskWidth = info.width;
  l.maskHeight = info.height;
  return true;
}

// The curves keep 0 and 1 in place. At t = 0.5, easing 1 gives 0.75 (fast, then slowing), easing 2
// gives 0.25 (slow, then faster) and other values give 0.5.
double LayerEasing(int easing, double t) {
  if (easing == 1) return 1.0 - (1.0 - t) * (1.0 - t);
  if (easing == 2) return t * t;
  return t;
}

bool ElapsedPastClockDelay(LayerClock& c, bool (*wakes)(const LayerRecord&), uint32_t* elapsed) {
  const uint32_t now = platform::NowMs();
  uint32_t e = now - c.startMs;
  if (c.delayPending) {
    if (e < c.delayMs) return false;
    c.delayPending = 0;
    for (LayerRecord& l : g_layers)
      if (!l.visible && wakes(l)) l.visible = 1;
    // The start moves to the end of the delay so that later calls count from there: start 1000,
    // delay 200 and now 1230 give 30 elapsed and a start of 1200.
    e -= c.delayMs;
    c.startMs = now - e;
  }
  *elapsed = e;
  return true;
}

int UpdateLayerMotion() {
  LayerClock& c = g_layerMoveClock;
  uint32_t e;
  if (!ElapsedPastClockDelay(
          c, [](const LayerRecord& l) { return l.moving != 0; }, &e))
    return 0;
  for (int k = 0; k < kLayerCount; ++k) {
    LayerRecord& l = g_layers[k];
    // A layer in its own delay is left as it is. One that isn't moving falls through, so its
    // transform is still laid out again.
    if (l.moving && !StepMove(k, e, c.easing)) continue;
    if (l.transformed) FollowTransform(k);
  }
  UpdateVoicePan();
  bool anyMoving = false;
  for (const LayerRecord& l : g_layers) anyMoving = anyMoving || l.moving;
  if (!anyMoving) c.active = 0;
  return 1;
}

void PrepareClockFadeSource(int clocks) {
  const LayerRecord& bg = g_layers[0];
  // With both clocks named, a moving background takes its move's fade mode; otherwise the zoom's
  // is used.
  if ((clocks & 1) && (clocks == 1 || bg.moving))
    PrepareFadeSource(bg.fadeMode, -2);
  else
    PrepareFadeSource(bg.zoomFadeMode, -1);
}

void HurryLayerMotion(int clocks, int mode) {
  // HurryClock takes any mode but 0 as a quick finish, so other values are turned away here.
  if (mode != 0 && mode != 2) return;
  if (clocks & 1) HurryClock(g_layerMoveClock, false, mode);
  if (clocks & 2) HurryClock(g_layerZoomClock, true, mode);
}

void ExchangeLayers(int i, int j) {
  if (i < 0 || i >= kSpriteCount || j < 0 || j >= kSpriteCount || i == j) return;
  const int a = i + 1, b = j + 1;
  std::swap(g_layers[a], g_layers[b]);
  // The slots are large: exchanged through one static record rather than the stack.
  static AnimationSlot held;
  held = g_animSlots[a];
  g_animSlots[a] = g_animSlots[b];
  g_animSlots[b] = held;
  // Planes and frames go by layer number and don't travel with the record, so both layers are
  // emptied before either is loaded again.
  for (int layer : {a, b}) {
    // Both buffers are freed and both pointers cleared: the exchanged record owns neither any more.
    FreeMasks(g_layers[layer]);
    if (g_layers[layer].animated) UnloadAnimation(layer, 1);
  }
  for (int layer : {a, b})
    if (!RebuildLayer(layer)) return;
}

void GetLayerClockState(int* moveActive, int* moveContinue, int* zoomActive, int* zoomContinue) {
  if (moveActive) *moveActive = g_layerMoveClock.active != 0;
  if (moveContinue) *moveContinue = g_layerMoveClock.continueScript != 0;
  if (zoomActive) *zoomActive = g_layerZoomClock.active != 0;
  if (zoomContinue) *zoomContinue = g_layerZoomClock.continueScript != 0;
}

void StopLayerClocks() {
  for (LayerClock* c : {&g_layerMoveClock, &g_layerZoomClock}) {
    c->active = 0;
    c->delayPending = 0;
  }
  // A plain move stops where it is, not at its target.
  for (int k = 0; k < kLayerCount; ++k) {
    LayerRecord& l = g_layers[k];
    // A quake shakes about its place: stopped, the sprite stands there again, not where the last
    // shake threw it.
    if (k != 0 && l.moving && l.quake) {
      l.dstRect = l.moveFrom;
      if (l.transformed) FollowTransform(k);
    }
    l.moving = l.zooming = 0;
  }
}

void StartPendingLayerMoves() {
  bool moves = false, zooms = false;
  for (const LayerRecord& l : g_layers) {
    moves = moves || l.moving;
    zooms = zooms || l.zooming;
  }
  // With no layer flagged, the clocks and the fade page stay untouched.
  const int clocks = (moves ? 1 : 0) | (zooms ? 2 : 0);
  if (!clocks) return;
  // One reading serves both clocks, so moves and zooms started together stay in step.
  const uint32_t now = platform::NowMs();
  for (int bit = 1; bit <= 2; bit <<= 1) {
    if (!(clocks & bit)) continue;
    LayerClock& c = bit == 1 ? g_layerMoveClock : g_layerZoomClock;
    c.continueScript = 0;
    c.easing = SystemVar(SystemVariable::MotionEasing);
    // The clock itself starts without a delay, so no hidden layer is shown by it; the layers' own
    // delays still count.
    c.delayMs = 0;
    c.delayPending = 0;
    c.startMs = now;
    c.active = 1;
  }
  if (IsSkipping() || AreEffectsFast()) HurryLayerMotion(clocks, SystemVar(SystemVariable::MotionHurry));
  PrepareClockFadeSource(clocks);
  for (LayerRecord& l : g_layers) l.changed = 0;
}
