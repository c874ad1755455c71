// The transition engine: start, first-step cut and halving, progress, dispatch by type, the page
// exchange at the end, and the sprite animations redrawn over the output while it runs.
#include "display/transition.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/transition_internal.h"
#include "platform/clock.h"
#include "resources/archive.h"
#include "scene/animation.h"
#include "scene/layer_motion.h"
#include "scene/overlays.h"
#include "scene/scene.h"
#include "scene/weather.h"
#include "screens/config_screen.h"
#include "screens/confirm_dialog.h"
#include "screens/input_commands.h"
#include "screens/mouse_commands.h"
#include "screens/screens.h"
#include "script/messages.h"
#include "script/script.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/shell.h"
#include "text/choice_window.h"
#include "text/message.h"

using transition_detail::BlendWhole;
using transition_detail::BlitRect;
using transition_detail::CopyWholePlane;

TransitionState g_transition{0, 0, 0, kPageA, kPageB, 0, 0, 0};

int GetComposingPage() { return g_transition.pageComposing; }
void* g_transitionMaskBlock;
uint8_t* g_transitionMask;
RuleImage g_ruleImage;
TransitionLayerRedraw g_transitionLayerRedraw;

namespace {

constexpr PlaneId kOut = kTransitionOutputPlane;
constexpr PlaneId kWork = kTransitionWorkPlane;
constexpr PlaneId kWork2 = kTransitionWorkPlane2;
constexpr int W = kTransitionWidth, H = kTransitionHeight;

// Types 0..46 (types above 100 read type - 100). The noise roll steps through 13,824 steps, not
// the 255 listed for it: readers divide the progress by this count, so it must not be exceeded.
constexpr int32_t kStepCounts[47] = {1,   16,   16,  16,  16,  32,  64,   384,  16,   16,  256,  76,
                                     76,  96,   96,  96,  512, 768, 768,  1024, 1024, 18,  32,   255,
                                     255, 255,  511, 767, 768, 768, 1024, 1024, 90,   90,  32,   32,
                                     768, 1024, 360, 360, 360, 360, 511,  255,  511,  767, 13824};

struct Rule {
  const uint8_t* bytes;
  int width, height;
};

Rule RuleFor(int slot) {
  if (slot == 0) return {g_ruleImage.mask, g_ruleImage.width, g_ruleImage.height};
  if (slot == 1) {
    const MaskBuffer& m = g_gameStartPictures.saveEffectRule;
    return {m.data, m.width, m.height};
  }
  return {nullptr, 0, 0};
}

// Work planes are made on first use and kept until the type that used them ends.
void EnsureWorkPlane(PlaneId plane) { CreatePlane(plane, W, H); }

// The end of a transition: the composed page becomes the shown one.
void ExchangePages(TransitionState& t) {
  t.active = 0;
  t.pageShown = t.pageComposing;
  t.pageComposing = t.pageComposing == kPageA ? kPageB : kPageA;
  // A hold belongs to the transition the script gave it for, not to the next one a screen starts.
  t.hold = 0;
  // A record armed by hand after this one gets its own first step.
  t.stepped = 0;
}

// The first step: cut while skipping (and in the cases below), halved with fast effects.
void ApplyFirstStepRules(TransitionState& t) {
  const bool locked = g_scriptLock != 0;
  const int32_t fast = g_gameConfig[ConfigIndex::FastEffects];
  const bool skipping = g_messageState.skipMode != 0 || g_messageState.skipThisMessage != 0;
  if (!((!locked && fast != 0 && t.type != TransitionType::Cut) || skipping)) return;
  if (SystemVar(SystemVariable::KeepWindowDuringWaits) != 0 || (!locked && fast == 2) || skipping) {
    t.type = TransitionType::Cut;
    t.duration = 0;
  } else if (t.duration > 1) {
    // A 1 ms transition stays 1 ms: halved to 0 its progress would stay 0, and it would never end.
    t.duration /= 2;
  }
  RetimeScreenFrameFade(t.duration);
}

// Types 28..31 after the push: a trail of the previous frames and a fading share of the old page.
void PushTrail(const TransitionState& t, int32_t previousProgress) {
  const int p255 = GetTransitionProgress(255);
  EnsureWorkPlane(kWork);
  if (previousProgress == 0)
    CopyWholePlane(kWork, t.pageShown);
  else
    BlendWhole(kOut, kOut, kWork, 176);
  BlendWhole(kOut, kOut, t.pageShown, 255 - std::min(p255, 255));
  CopyWholePlane(kWork, kOut);
}

void DrawSpinIn(int type, int p, PlaneId newPage) {
  int a = type == TransitionType::SpinIn ? p + 345 : 375 - p;
  const int towards = type == TransitionType::SpinIn ? 1 : -1;
  EnsureWorkPlane(kWork);
  for (int pass = 0; pass < 8; ++pass) {
    if (a == 360) {
      BlendWhole(kOut, kOut, newPage, 17);
    } else {
      RotatePlane(kWork, newPage, a, 1);
      BlendWhole(kOut, kOut, kWork, 17);
      a += towards;
    }
  }
}

void SpinBlend(int type, int p, PlaneId oldPage, PlaneId newPage) {
  const bool forward = type == TransitionType::SpinWave || type == TransitionType::CounterSpin;
  const int wrap = type == TransitionType::SpinWave || type == TransitionType::SpinWaveReverse ? 1 : 0;
  EnsureWorkPlane(kWork);
  EnsureWorkPlane(kWork2);
  RotatePlane(kWork, oldPage, forward ? p : 360 - p, wrap);
  RotatePlane(kWork2, newPage, forward ? 360 - p : p, wrap);
  const int alpha = int(p * (255.0 / 360.0));
  if (wrap) {
    BlendWhole(kWork, kWork, kWork2, alpha);
    WaveDistortPlane(kOut, kWork, 0, p <= 180 ? p : 360 - p, p);
  } else {
    BlendWhole(kOut, kWork, kWork2, alpha);
  }
}

void DrawNoiseRoll(int p, PlaneId newPage, PlaneId oldPage) {
  const int a = GetTransitionProgress(255) + 1;
  if (p >= 2305 && p <= 11519) {
    EnsureWorkPlane(kWork);
    TransitionNoiseCrossfade(a, kWork, newPage, oldPage);
    const int m = p % H;
    BlitRect(kOut, kWork, RECT{0, m, W, H}, 0, 0);
    if (m > 0) BlitRect(kOut, kWork, RECT{0, 0, W, m}, 0, H - m);
  } else {
    TransitionNoiseCrossfade(a, kOut, newPage, oldPage);
  }
}

// Draws the step of the running type; true when the type's own end has come (the work planes it
// used are freed then).
bool DrawStep(TransitionState& t) {
  using namespace TransitionType;
  const PlaneId newPage = t.pageComposing;
  const PlaneId oldPage = newPage == kPageB ? kPageA : kPageB;
  const int type = t.type;
  int32_t previous = t.progress;
  auto progress = [&](int steps) {
    previous = t.progress;
    t.progress = GetTransitionProgress(steps);
    return t.progress;
  };
  auto finish = [](std::initializer_list<PlaneId> planes) {
    for (PlaneId plane : planes) FreePlane(plane);
    return true;
  };

  if (type == Cut) return true;
  if (type >= 1 && type <= LastTable) {
    const int n = g_tableTransitionSteps[type];
    const int p = progress(n);
    if (p >= n) return true;
    g_tableTransitions[type](kOut, newPage, oldPage, p);
    return false;
  }
  switch (type) {
    case MosaicFade: {
      const int p = progress(18);
      if (p > 18) return finish({kWork});
      EnsureWorkPlane(kWork);
      BlendWhole(kWork, oldPage, newPage, GetTransitionProgress(255));
      // Its first step shows the frame last presented; plane 0 does not hold that frame here (the
      // frame goes to the display's texture), the old page does.
      TransitionMosaic(kOut, kWork, oldPage, p);
      return false;
    }
    case ZoomCrossfade: {
      const int p = progress(32);
      if (p > 32) return finish({kWork});
      TransitionZoomCrossfade(newPage, oldPage, p);
      return false;
    }
    case RuleSweep:
    case RuleSweepReverse: {
      const int p = progress(255);
      if (p > 255) return true;
      const Rule r = RuleFor(0);
      if (type == RuleSweep)
        TransitionRuleSweep(r.bytes, r.width, r.height, newPage, oldPage, p, 0);
      else
        TransitionRuleSweep(r.bytes, r.width, r.height, newPage, oldPage, 255 - p, 1);
      return false;
    }
    case Crossfade: {
      const int p = progress(255);
      if (p > 255) return true;
      BlendWhole(kOut, oldPage, newPage, p);
      return false;
    }
    case AdditiveCrossfade: {
      const int p = progress(511);
      if (p > 511) return true;
      if (p <= 255)
        BlendWhole(kOut, oldPage, newPage, p, nullptr, Additive);
      else
        BlendWhole(kOut, newPage, oldPage, 512 - p, nullptr, Additive);
      return false;
    }
    case AdditiveRuleDissolve:
    case AdditiveRuleDissolveFalling:
    case AdditiveRuleDissolve + 100:
    case AdditiveRuleDissolveFalling + 100: {
      const int p = progress(767);
      if (p > 767) return true;
      if (p <= 511) {
        BuildRuleMask(type > 100 ? 1 : 0, p, type % 100 == AdditiveRuleDissolveFalling ? 1 : 0);
        BlendWhole(kOut, oldPage, newPage, 0, g_transitionMask, MaskAlpha | Additive, kTransitionMaskSize);
      } else {
        BlendWhole(kOut, newPage, oldPage, 767 - p, nullptr, Additive);
      }
      return false;
    }
    case PushUp:
    case PushDown: {
      const int p = progress(768);
      if (p >= 768) return finish({kWork});
      if (type == PushUp)
        TransitionPushVertical(p, newPage, oldPage);
      else
        TransitionPushVertical(768 - p, oldPage, newPage);
      PushTrail(t, previous);
      return false;
    }
    case PushLeft:
    case PushRight: {
      const int p = progress(1024);
      if (p >= 1024) return finish({kWork});
      if (type == PushLeft)
        TransitionPushHorizontal(p, newPage, oldPage);
      else
        TransitionPushHorizontal(1024 - p, oldPage, newPage);
      PushTrail(t, previous);
      return false;
    }
    case SpinIn:
    case SpinInReverse: {
      const int p = progress(15);
      if (p >= 15) return finish({kWork});
      DrawSpinIn(type, p, newPage);
      return false;
    }
    case MaskedZoomIn:
    case MaskedZoomOut: {
      const int p = progress(32);
      if (p > 32) return finish({kWork});
      const Rule r = RuleFor(0);
      if (type == MaskedZoomIn)
        TransitionMaskedZoom(newPage, oldPage, p, r.bytes, r.width, r.height, 0);
      else
        TransitionMaskedZoom(oldPage, newPage, p, r.bytes, r.width, r.height, 1);
      return false;
    }
    case WaveCrossfade:
    case WaveCrossfadeVertical: {
      const int n = type == WaveCrossfade ? 768 : 1024;
      const int p = progress(n);
      if (p > n) return finish({kWork});
      EnsureWorkPlane(kWork);
      BlendWhole(kWork, oldPage, newPage, int(255.0 / n * p));
      WaveDistortPlane(kOut, kWork, type == WaveCrossfadeVertical, p <= n / 2 ? p : n - p, p);
      return false;
    }
    case SpinWave:
    case SpinWaveReverse:
    case CounterSpin:
    case CounterSpinReverse: {
      const int p = progress(360);
      if (p > 360) return finish({kWork, kWork2});
      SpinBlend(type, p, oldPage, newPage);
      return false;
    }
    case RuleDissolve:
    case RuleDissolveFalling:
    case RuleDissolve + 100:
    case RuleDissolveFalling + 100: {
      const int p = progress(511);
      if (p > 511) return true;
      BuildRuleMask(type > 100 ? 1 : 0, p, type % 100 == RuleDissolveFalling ? 1 : 0);
      BlendWhole(kOut, oldPage, newPage, 0, g_transitionMask, MaskAlpha, kTransitionMaskSize);
      return false;
    }
    case NoiseCrossfade: {
      const int p = progress(255);
      if (p > 255) return true;
      TransitionNoiseCrossfade(p, kOut, newPage, oldPage);
      return false;
    }
    case NoiseRoll: {
      const int p = progress(13824);
      if (p > 13824) return finish({kWork});
      DrawNoiseRoll(p, newPage, oldPage);
      return false;
    }
    case Shatter:
      // Drawn by the Direct3D scene while it runs; without one the shatter is a cut.
      return IsD3DSceneActive() == 0;
    default:
      // Hold types draw nothing and end through their hold; a type outside 0..145 is a cut.
      return type < 0 || type > Last;
  }
}

// Sprite layer n again over the output: its picture through its mask, then its running frames.
void RedrawSpriteLayer(PlaneId out, int n) {
  const LayerRecord& l = g_layers[n];
  const PlaneId picture = LayerPicturePlane(n);
  int pw = 0, ph = 0;
  if (!l.visible || !l.mask || !GetPlaneSize(picture, &pw, &ph) || pw != l.maskWidth) return;
  const RECT& s = l.srcRect;
  const POINT at{l.dstRect.left, l.dstRect.top};
  BlendPlanes(out, out, picture, at, at, POINT{s.left, s.top}, SIZE{s.right - s.left, s.bottom - s.top}, 0,
              l.mask, MaskAlpha, size_t(l.maskWidth) * size_t(std::max(l.maskHeight, 0)));
  const AnimationSlot& slot = g_animSlots[n];
  static BlitEntry list[kAnimationTracks + 1];
  static RECT from[kAnimationTracks], to[kAnimationTracks];
  int count = 0;
  for (int track = 0; track < kAnimationTracks; ++track) {
    if (!slot.trackStates[track].running) continue;
    const int f = TrackFrame(slot, track);
    if (f == 0) continue;
    const ZokFrameInfo& info = slot.frameInfo[f];
    from[count] = {0, 0, info.width, info.height};
    to[count] = {at.x + info.x, at.y + info.y, at.x + info.x + info.width, at.y + info.y + info.height};
    list[count] = {out, picture + f, &from[count], &to[count], info.reserved ? kBlitColourKey : 0u};
    ++count;
  }
  list[count] = {kEndOfBlitList, 0, nullptr, nullptr, 0};
  BlitList(list);
}

// After every step: the sprite animations advance and the flagged layers are drawn again.
void StepTail(const TransitionState& t) {
  TransitionLayerRedraw& r = g_transitionLayerRedraw;
  if (StepAnimations(1) != 0) r.request = 1;
  if (r.request) {
    const PlaneId out = t.active ? kOut : t.pageShown;
    for (int n = 1; n <= kSpriteCount; ++n)
      if (r.layers[n - 1]) RedrawSpriteLayer(out, n);
  }
  if (!t.active) {
    r.request = 0;
    for (int n = 1; n <= kSpriteCount; ++n) r.layers[n - 1] = g_layers[n].animated ? 1 : 0;
  }
}

void EndingPath(const TransitionState& t) {
  CopyWholePlane(kOut, t.pageShown);
  if (IsWeatherRunning()) {
    int16_t& fade = SystemVar(SystemVariable::WeatherOverlayFade);
    if (fade == 2) SwitchWeatherOff();
    fade = 0;
  }
  StepTail(t);
}

}  // namespace

void StartTransition(int type, uint32_t durationMs) {
  TransitionState& t = g_transition;
  t.active = 1;
  t.progress = 0;
  t.type = type;
  t.duration = durationMs;
  t.startMs = platform::NowMs();
  t.stepped = 0;
  if (type == TransitionType::Shatter)
    StartShatterTransition(type, durationMs, PlaneSurface(t.pageShown), PlaneSurface(t.pageComposing),
                           g_displayDevice.bitsPerPixel);
  ArmScreenFrameFade(durationMs);
}

void StepTransition() {
  TransitionState& t = g_transition;
  if (!t.active) {
    EndingPath(t);
    return;
  }
  if (!t.stepped) {
    t.stepped = 1;
    if (t.type != TransitionType::Shatter) ApplyFirstStepRules(t);
  }
  bool ends = DrawStep(t);
  if (!ends && t.hold != 0 && platform::NowMs() - t.startMs >= t.hold) ends = true;
  if (ends) {
    ExchangePages(t);
    EndingPath(t);
    return;
  }
  StepTail(t);
}

int IsTransitionActive() { return g_transition.active ? 1 : 0; }

void EndTransitionWithPageExchange() { ExchangePages(g_transition); }

void FinishTransitionForAbort() {
  if (!g_transition.active) return;
  StepTransition();
  CopyWholePlane(g_transition.pageShown, kOut);
  // A shatter flies on in its own scene, which changes the pages at its end only while the
  // transition runs: ended here, they change now (the scene draws its copies, not the pages).
  if (g_transition.active && g_transition.type == TransitionType::Shatter && IsD3DSceneActive())
    ExchangePages(g_transition);
  DropTransition();
}

void DropTransition() {
  g_transition.active = 0;
  g_transition.stepped = 0;
  g_transition.hold = 0;  // it belonged to the transition dropped, not to the next one
}

int32_t GetTransitionProgress(int steps) {
  const TransitionState& t = g_transition;
  const uint32_t elapsed = platform::NowMs() - t.startMs;
  if (steps == 0 || t.duration == 0 || elapsed == 0) return 0;
  const double v = double(elapsed) / double(t.duration) * double(steps);
  if (!(v < 2147483648.0 && v >= -2147483648.0)) return steps + 1;
  return int32_t(v);
}

int32_t GetTransitionStepCount(int type) {
  if (type > 100 && type <= TransitionType::Last) type -= 100;
  // The table stops at 46; the hold types and the shatter keep their progress at 0.
  if (type < 0 || type > TransitionType::NoiseRoll) return 1;
  return kStepCounts[type];
}

int BuildRuleMask(int slot, int progress, int direction) {
  const Rule r = RuleFor(slot);
  if (!r.bytes || !g_transitionMask || r.width < W || r.height < H) return 0;
  for (int y = 0; y < H; ++y) {
    const uint8_t* in = r.bytes + size_t(y) * size_t(r.width);
    uint8_t* out = g_transitionMask + size_t(y) * W;
    if (direction == 1) {
      for (int x = 0; x < W; ++x) out[x] = uint8_t(std::clamp(progress + in[x] + 1, 0, 255));
    } else {
      for (int x = 0; x < W; ++x) out[x] = uint8_t(std::clamp(progress - in[x], 0, 255));
    }
  }
  return 1;
}

int LoadRuleImage(const char* name) {
  FreeRuleImage();
  if (!name) return 0;
  const size_t length = std::strlen(name);
  if (length == 0 || length >= sizeof g_ruleImage.name) return 0;
  char file[sizeof g_ruleImage.name + 4];
  std::snprintf(file, sizeof file, "%s.msk", name);
  void* block = nullptr;
  uint8_t* mask = nullptr;
  int width = 0, height = 0;
  if (!LoadMaskImage(FindImageArchive(file), file, 1, &block, &mask, &width, &height)) return 0;
  g_ruleImage.maskAlloc = block;
  g_ruleImage.mask = mask;
  g_ruleImage.width = width;
  g_ruleImage.height = height;
  std::memcpy(g_ruleImage.name, name, length + 1);
  return 1;
}

void FreeRuleImage() {
  std::free(g_ruleImage.maskAlloc);
  g_ruleImage = RuleImage{};
}
