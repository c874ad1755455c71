// ComposeScene: the layers, in their fixed order, into the page being composed; the layer picture
// (plane 13) and the image filters of a layer's planes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/sound/sound_system.h"
#include "devices/sound/voice_pan.h"
#include "display/blend.h"
#include "display/d3d_effects.h"
#include "display/display.h"
#include "display/image_ops.h"
#include "display/transition.h"
#include "platform/clock.h"
#include "platform/random.h"
#include "resources/archive.h"
#include "scene/animation.h"
#include "scene/face_portrait.h"
#include "scene/fog_fairy.h"
#include "scene/layer_geometry.h"
#include "scene/layer_motion.h"
#include "scene/scene.h"
#include "scene/sprite_parts.h"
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

// Builds one frame of the scene from back to front: background, its fade and zoom, fog, the layer
// picture, sprites with their object pictures, and the inset frame, then filters over the finished
// page. ComposeScene reads the clock once and hands that time to DrawLayers, which runs either
// once for the whole page or, when ComposesByRows agrees, once per band of rows. A transformed
// background is first drawn into a work plane and stretched from there onto the page. The layer
// records and clocks defined here are shared state, and some drawing steps write back to them.
LayerRecord g_layers[kLayerCount];
LayerPicture g_layerPicture;
ObjectPicture g_objectPictures[kSpriteCount];
LayerClock g_layerMoveClock;
LayerClock g_layerZoomClock;
InsetFrame g_insetFrame;
AnimationSlot g_animSlots[kLayerCount];
ScenePoint g_spriteZoomCentre;
// The middle of the 1024 by 768 screen.
ScenePoint g_backgroundZoomCentre{512, 384};
ScenePoint g_backgroundZoomTarget;

namespace {

constexpr RECT kWholeScreen{0, 0, 1024, 768};
constexpr SIZE kScreenSize{1024, 768};

int Smooth() { return g_gameConfig[ConfigIndex::SmoothScaling] != 0; }

// Copies without scaling: the target rectangle takes its size from the source rectangle.
void Blit(PlaneId dst, PlaneId src, const RECT& srcRect, int x, int y, uint32_t flags) {
  const RECT to{x, y, x + (srcRect.right - srcRect.left), y + (srcRect.bottom - srcRect.top)};
  BlitOne(dst, src, &srcRect, &to, flags);
}

// a = min(255, trunc(elapsed / duration * 255)), all of it at once for a duration of 0.
int FadeProgress(uint32_t elapsed, uint32_t duration) {
  if (duration == 0) return 255;
  // For example 250 of 1000 gives 63.75, cut to 63.
  const double a = double(elapsed) / double(duration) * 255.0;
  return a >= 255.0 ? 255 : int(a);
}

// ---- Background.

void DrawBackgroundFrames(PlaneId target, const LayerRecord& bg) {
  const AnimationSlot& slot = g_animSlots[0];
  // The background and every unfaded frame go in one list; a fading frame flushes it first.
  static BlitEntry list[kAnimationTracks + 2];
  // The list entries point into these arrays, so a rectangle must stay untouched until flush has
  // passed the list to BlitList.
  static RECT srcRects[kAnimationTracks], dstRects[kAnimationTracks];
  int n = 0;
  auto flush = [&] {
    list[n] = {kEndOfBlitList, 0, nullptr, nullptr, 0};
    BlitList(list);
    n = 0;
  };
  for (int t = 0; t < kAnimationTracks; ++t) {
    const AnimationTrackState& st = slot.trackStates[t];
    // A finished track keeps showing the frame it ended on.
    if (!st.running && !st.finished) continue;
    const int f = TrackFrame(slot, t);
    // Frame 0 is the background picture itself, which is already drawn; TrackFrame also returns 0
    // for a step or frame out of range.
    if (f <= 0 || f >= kAnimationFrames) continue;
    const ZokFrameInfo& info = slot.frameInfo[f];
    RECT to;
    // Frame positions are in picture coordinates, so the view's origin is taken off: x 600 in a
    // view starting at 200 lands at 400.
    if (!FramePartRect(info, int64_t(info.x) - bg.srcRect.left, int64_t(info.y) - bg.srcRect.top, &to))
      continue;
    const uint32_t keyed = info.reserved != 0;
    if (st.fade < 1.0) {
      // Frames of earlier tracks must be on the target before this one is blended over them, or
      // the track order would change.
      flush();
      const double fade = st.fade < 0.0 ? 0.0 : st.fade;
      const POINT at{to.left, to.top};
      BlendPlanes(target, target, kBackgroundPlane + f, at, at, {0, 0}, {info.width, info.height},
                  uint16_t(fade * 255.0), nullptr, keyed ? uint32_t(ColourKey) : 0u);
      continue;
    }
    srcRects[n] = {0, 0, info.width, info.height};
    dstRects[n] = to;
    list[n] = {target, kBackgroundPlane + f, &srcRects[n], &dstRects[n], keyed ? kBlitColourKey : 0};
    ++n;
  }
  flush();
}

void DrawBackground(PlaneId target, LayerRecord& bg) {
  int w = 0, h = 0;
  if (!GetPlaneSize(kBackgroundPlane, &w, &h)) {
    // No picture: the layer stays empty and its rectangles as the script left them.
    FillPlane(target, bg.fadeMode == -2 ? 0xFFFFFFu : 0u);
    return;
  }
  bool clipped = false;
  RECT& s = bg.srcRect;
  RECT& d = bg.dstRect;
  // The part of the view outside the picture is cut off and the picture moved by as much: left
  // -100 becomes source 0, target 100. Both rectangles are references, so the result stays in the
  // layer record.
  if (s.left < 0) d.left = -s.left, s.left = 0, clipped = true;
  if (s.top < 0) d.top = -s.top, s.top = 0, clipped = true;
  // With a picture 1200 wide, a right edge of 1300 is cut to 1200 and the target's right edge
  // becomes 924.
  if (s.right > w) d.right = w - s.right + 1024, s.right = w, clipped = true;
  if (s.bottom > h) d.bottom = h - s.bottom + 768, s.bottom = h, clipped = true;
  // The picture no longer covers the whole target, so the rest is filled first; otherwise old
  // pixels would stay at the edges.
  if (clipped || s.left >= w || s.top >= h) FillPlane(target, bg.fadeMode == -2 ? 0xFFFFFFu : 0u);
  Blit(target, kBackgroundPlane, s, d.left, d.top, 0);
  DrawBackgroundFrames(target, bg);
}

bool ZoomFadeRuns(const LayerRecord& bg) {
  return g_layerZoomClock.active && !g_layerZoomClock.delayPending && bg.zooming && bg.zoomFadeMode != 0;
}

void DrawBackgroundFade(PlaneId target, const LayerRecord& bg, uint32_t now) {
  if (!g_layerMoveClock.active || g_layerMoveClock.delayPending || !bg.moving || bg.fadeMode == 0) return;
  // While a zoom fade is set, DrawTransformedBackground does the fading, and doing it here too
  // would fade twice.
  if (g_layerZoomClock.active && bg.zooming && bg.zoomFadeMode != 0) return;
  const uint32_t e = now - g_layerMoveClock.startMs;
  if (e <= bg.delayMs) return;
  int a = FadeProgress(e - bg.delayMs, bg.fadeMs);
  // A negative mode runs the other way, from the new background back to the fade source: 63
  // becomes 192.
  if (bg.fadeMode < 0) a = 255 - a;
  BlendPlanes(target, kFadeSourcePlane, target, {0, 0}, {0, 0}, {0, 0}, kScreenSize, uint16_t(a), nullptr, 0);
}

void DrawShadowMask(PlaneId target, const LayerRecord& bg) {
  const char* base = bg.animated ? g_animSlots[0].name : bg.imageName;
  char baseName[kLayerNameBytes + 1];
  // The precision bounds the read, so a name that fills its field without a terminator is still
  // copied correctly.
  std::snprintf(baseName, sizeof baseName, "%.*s", int(sizeof baseName - 1), base);
  char name[32];
  std::snprintf(name, sizeof name, "%s.mos", baseName);
  void* block = nullptr;
  uint8_t* mask = nullptr;
  int mw = 0, mh = 0;
  if (!LoadMaskImage(FindImageArchive(name), name, 1, &block, &mask, &mw, &mh)) return;
  // The shadow plane takes the mask's own size: the mask's stride is then right even when the
  // ".mos" does not match the background, and no read leaves the mask.
  if (mw > 0 && mh > 0 && CreatePlane(kSceneTempPlaneB, mw, mh)) {
    FillPlane(kSceneTempPlaneB, 0);
    // Blends black through the mask, read from the view's origin, so the shadow scrolls with the
    // background.
    BlendPlanes(target, target, kSceneTempPlaneB, {0, 0}, {0, 0}, {bg.srcRect.left, bg.srcRect.top},
                kScreenSize, 0, mask, MaskAlpha, size_t(mw) * size_t(mh));
  }
  FreePlane(kSceneTempPlaneB);
  std::free(block);
}

void DrawTransformedBackground(PlaneId page, LayerRecord& bg, int full, uint32_t now) {
  if (full) bg.rerender = 1;
  if (bg.transformed && bg.rerender && bg.geometryValid) {
    int w = 0, h = 0;
    GetPlaneSize(kLayerWorkPlaneBase, &w, &h);
    // The work plane holds only the view that starts at srcRect, so the zoom window is moved into
    // its coordinates: left 300 in a view starting at 100 becomes 200. The clamps below keep the
    // stretch from reading outside the plane.
    RECT src{bg.zoomSrcRect.left - bg.srcRect.left, bg.zoomSrcRect.top - bg.srcRect.top,
             bg.zoomSrcRect.right - bg.srcRect.left, bg.zoomSrcRect.bottom - bg.srcRect.top};
    src.left = std::max(src.left, 0), src.top = std::max(src.top, 0);
    src.right = std::min(src.right, w), src.bottom = std::min(src.bottom, h);
    if (CreatePlane(kLayerTransformPlaneBase, 1024, 768) && src.right > src.left && src.bottom > src.top)
      StretchSurface(&src, PlaneSurface(kLayerTransformPlaneBase), PlaneSurface(kLayerWorkPlaneBase),
                     &bg.zoomDstRect, nullptr, nullptr, Smooth(), 0);
    // After a full call the flag stays set, so the next ordinary call stretches again: the work
    // plane then has no shadow mask, which only full calls draw.
    if (!full) bg.rerender = 0;
    // The weather mask must follow the same zoom window as the picture.
    if (EnsureWeatherFullMask())
      ScaleWeatherMask(&bg.zoomSrcRect, g_weather.mask, g_weather.fullMask, g_weather.maskStride);
  }
  if (!bg.transformed || !bg.visible) return;
  const uint32_t e = now - g_layerZoomClock.startMs;
  if (ZoomFadeRuns(bg) && e > bg.zoomDelayMs) {
    int a = FadeProgress(e - bg.zoomDelayMs, bg.zoomFadeMs);
    if (bg.zoomFadeMode < 0) a = 255 - a;
    BlendPlanes(page, kFadeSourcePlane, kLayerTransformPlaneBase, {0, 0}, {0, 0}, {0, 0}, kScreenSize,
                uint16_t(a), nullptr, 0);
  } else {
    // The stretched picture already lies where it belongs on the screen, so the same rectangle
    // serves as source and position.
    Blit(page, kLayerTransformPlaneBase, bg.dstRect, bg.dstRect.left, bg.dstRect.top, 0);
  }
}

// ---- Sprites and what follows them.

void DrawSprites(PlaneId page, uint32_t now) {
  static const int order[kSpriteCount] = {5, 4, 3, 2, 1, 0};
  int modes[kSpriteCount];
  // Without a cross-fade the sprites go straight onto the page, from index 5 down to 0, so index 0
  // ends up on top.
  if (!PlanSpriteCrossFade(now, order, modes)) {
    for (int i = 0; i < kSpriteCount; ++i) DrawSpriteLayer(page, order[i], now, 0);
    return;
  }
  if (!CreatePlane(kSceneTempPlaneB, 1024, 768)) {
    for (int i = 0; i < kSpriteCount; ++i) DrawSpriteLayer(page, order[i], now, 0);
    return;
  }
  // Both pictures of the cross-fade start from the same page content; only the sprites make them
  // differ.
  Blit(kSceneTempPlaneB, page, kWholeScreen, 0, 0, 0);
  int last = 0;  // sprite index of the last fading-in layer in drawing order (sprite layer 1 when none)
  for (int i = 0; i < kSpriteCount; ++i) {
    // Sprites fading out go onto the page alone, those fading in onto the copy alone, and the
    // others onto both, so the blend leaves them unchanged.
    if (modes[i] != 1) DrawSpriteLayer(page, order[i], now, 1);
    if (modes[i] != -1) DrawSpriteLayer(kSceneTempPlaneB, order[i], now, 1);
    if (modes[i] == 1) last = order[i];
  }
  const LayerRecord& l = g_layers[last + 1];
  if (l.fadeMs != 0) {
    // Signed arithmetic, since the time is negative until the delay is over and must then give 0.
    // With 500 ms passed, a delay of 200 and a fade of 600, the result is 127.
    const double t =
        (double(int64_t(now - g_layerMoveClock.startMs) - int64_t(l.delayMs))) / double(l.fadeMs) * 255.0;
    const int a = t <= 0 ? 0 : t >= 255 ? 255 : int(t);
    BlendPlanes(page, page, kSceneTempPlaneB, {0, 0}, {0, 0}, {0, 0}, kScreenSize, uint16_t(a), nullptr, 0);
  }
  FreePlane(kSceneTempPlaneB);
}

void DrawObjectPictures(PlaneId page) {
  for (int i = 0; i < kSpriteCount; ++i) {
    const ObjectPicture& o = g_objectPictures[i];
    const LayerRecord& l = g_layers[i + 1];
    if (!l.visible || !o.loaded || !o.shown || !o.mask) continue;
    int pw = 0, ph = 0;
    // The mask is laid out for o.width pixels per row, so a plane of another width is skipped.
    if (!GetPlaneSize(kObjectPicturePlaneBase + i, &pw, &ph) || pw != o.width) continue;
    // Picture i belongs to layer i + 1 and moves with that layer's rectangle.
    const POINT at{l.dstRect.left + o.x, l.dstRect.top + o.y};
    BlendPlanes(page, page, kObjectPicturePlaneBase + i, at, at, {0, 0}, {o.width, o.height}, 0, o.mask,
                MaskAlpha, size_t(std::max(o.width, 0)) * size_t(std::max(o.height, 0)));
  }
}

void DrawInsetFrame(PlaneId page, uint32_t now) {
  InsetFrame& f = g_insetFrame;
  if (!f.shown) return;
  const RECT& s = f.srcRect;
  if (!f.mask) {
    Blit(page, kInsetFramePlane, s, f.dstRect.left, f.dstRect.top, 0);
    return;
  }
  // 256 lies above anything FadeProgress returns and means that no fade applies, so the mask is
  // left unscaled.
  int a = 256;
  if (f.moving && f.fadeMode != 0) {
    const uint32_t e = now - f.moveStartMs;
    a = FadeProgress(e, f.fadeMs);
    if (f.fadeMode < 0) a = 255 - a;
    // The end of the fade is handled while drawing: mode -1 hides the frame for good, any other
    // mode just drops the fade.
    if (e >= f.fadeMs) {
      if (f.fadeMode == -1) f.shown = f.moving = 0;
      f.fadeMode = 0;
      if (!f.shown) return;
    }
  }
  int pw = 0, rows = 0;
  if (!InsetFrameMaskSize(&pw, &rows)) return;
  const size_t maskBytes = size_t(std::max(pw, 0)) * size_t(std::max(rows, 0));
  MaskRectBackup backup{};
  // The mask is scaled in place, so this happens only when the source rectangle lies inside it;
  // otherwise the frame is drawn unfaded. RestoreMaskRect must follow the blend, or the fades
  // would add up from frame to frame.
  const bool scaled = a < 256 && s.left >= 0 && s.top >= 0 && s.right <= pw && s.bottom <= rows &&
                      ScaleMaskRect(&s, &backup, uint16_t(a), f.mask, pw) != nullptr;
  BlendPlanes(page, page, kInsetFramePlane, {f.dstRect.left, f.dstRect.top}, {f.dstRect.left, f.dstRect.top},
              {s.left, s.top}, {s.right - s.left, s.bottom - s.top}, 0, f.mask, MaskAlpha, maskBytes);
  if (scaled) RestoreMaskRect(&backup);
}

void ApplyScreenFilter(PlaneId page) {
  RECT whole = kWholeScreen;
  switch (SystemVar(SystemVariable::ScreenFilter)) {
    case 1:
      InvertPlaneRect(&whole, page);
      break;
    case 2:
      ApplyGreyscaleFilter(page, &whole, 0);
      break;
    case 3:
      ApplyGreyscaleFilter(page, &whole, 1);
      break;
    // ComposeScene completes this value with ApplyGlow, after the page zoom.
    case 6:
      ApplyGreyscaleFilter(page, &whole, 2);
      break;
    case 4:
      DrawTranslucentRect(&whole, 2, page, 0, 0, 0);
      break;
    case 5:
      DrawTranslucentRect(&whole, SystemVar(SystemVariable::Filter5Alpha), page,
                          SystemVar(SystemVariable::Filter5Red), SystemVar(SystemVariable::Filter5Green),
                          SystemVar(SystemVariable::Filter5Blue));
      break;
    case 7: {
      // A random starting row makes the noise jump from frame to frame. The noise plane is wrapped
      // around: with r = 200 and a view at least 568 rows deep, 568 rows come from row 200 on and
      // the last 200 from row 0.
      const int r = platform::Random() % 768;
      const RECT& bgSrc = g_layers[0].srcRect;
      const int w = bgSrc.right;
      const int first = std::max(0, std::min(768 - r, int(bgSrc.bottom)));
      BlendPlanes(page, page, kNoisePlane, {0, 0}, {0, 0}, {0, r}, {w, first}, 64, nullptr, 0);
      BlendPlanes(page, page, kNoisePlane, {0, first}, {0, first}, {0, 0}, {w, 768 - first}, 64, nullptr, 0);
      break;
    }
    default:
      break;
  }
}

int RoundHalfUp(double v) { return int(std::floor(v + 0.5)); }

void ApplyPageZoom(PlaneId page) {
  const int v = SystemVar(SystemVariable::BackgroundZoom);
  if (v <= 1000) return;
  const double z = v * 0.001;
  // The window is the part of the page that will fill the screen: a value of 2000 gives 512 by
  // 384.
  const int w = RoundHalfUp(1024 / z), h = RoundHalfUp(768 / z);
  RECT win{0, 0, w, h};
  const int dx = SystemVar(SystemVariable::BackgroundZoomCentreX) - (w >> 1);
  const int dy = SystemVar(SystemVariable::BackgroundZoomCentreY) - (h >> 1);
  win = {win.left + dx, win.top + dy, win.right + dx, win.bottom + dy};
  // A window over the edge is pushed back with its size kept, so the zoom factor holds near the
  // borders. A 512 wide window centred on 900 spans 644 to 1156 and moves to 512 to 1024.
  if (win.left < 0) win.right -= win.left, win.left = 0;
  if (win.top < 0) win.bottom -= win.top, win.top = 0;
  if (win.right > 1024) win.left -= win.right - 1024, win.right = 1024;
  if (win.bottom > 768) win.top -= win.bottom - 768, win.bottom = 768;
  if (!CreatePlane(kSceneTempPlaneA, 1024, 768)) return;
  // The stretch writes the page, so it needs a separate copy to read from.
  Blit(kSceneTempPlaneA, page, kWholeScreen, 0, 0, 0);
  StretchSurface(&win, PlaneSurface(page), PlaneSurface(kSceneTempPlaneA), &kWholeScreen, nullptr, nullptr,
                 Smooth(), 0);
  FreePlane(kSceneTempPlaneA);
}

void ApplyGlow(PlaneId page) {
  if (SystemVar(SystemVariable::ScreenFilter) != 6) return;
  if (!CreatePlane(kSceneTempPlaneA, 1024, 768)) return;
  // Leaving out a 10-pixel border makes the blurred copy slightly larger than the page, so the
  // glow spreads outwards when blended at about half strength.
  static const RECT inner{10, 10, 1014, 758};
  StretchBlitOne(kSceneTempPlaneA, page, &inner, &kWholeScreen);
  BlurPlane(kSceneTempPlaneA, nullptr, 1);
  BlendPlanes(page, page, kSceneTempPlaneA, {0, 0}, {0, 0}, {0, 0}, kScreenSize, 128, nullptr, 0);
  FreePlane(kSceneTempPlaneA);
}

// The layers in their order, from the background to the inset frame.
void DrawLayers(PlaneId page, PlaneId target, LayerRecord& bg, int full, uint32_t now) {
  if (bg.visible)
    DrawBackground(target, bg);
  else
    FillPlane(page, bg.fillColour);
  DrawBackgroundFade(target, bg, now);
  if (full) DrawShadowMask(target, bg);
  DrawTransformedBackground(page, bg, full, now);
  if (FogEffectExists() && SystemVar(SystemVariable::FogIntoPage) == 0) DrawFogEffect(page);
  DrawLayerPicture(page, -1);
  DrawSprites(page, now);
  DrawObjectPictures(page);
  DrawInsetFrame(page, now);
}

// Rows of the page drawn at a time when the scene allows it: the band stays in the processor's
// cache while every layer goes over it, instead of the whole page going out to memory and back
// once per layer.
constexpr int kBandRows = 32;

// Whether every layer step draws row by row onto the page alone: each reads the page only at the
// rows it writes, writes no other plane, loads nothing, draws nothing at random and changes no
// state. Then drawing the steps band by band gives the pixels of drawing them whole.
bool ComposesByRows(int full, const LayerRecord& bg, uint32_t now) {
  if (full || !bg.visible || bg.transformed) return false;  // shadow file, fill, stretch
  int w = 0, h = 0;
  if (!GetPlaneSize(kBackgroundPlane, &w, &h)) return false;
  const RECT& s = bg.srcRect;
  // A view reaching outside the picture would make DrawBackground fill the target and rewrite the
  // layer's rectangles.
  if (s.left < 0 || s.top < 0 || s.right > w || s.bottom > h || s.left >= w || s.top >= h) return false;
  if (FogEffectExists() && SystemVar(SystemVariable::FogIntoPage) == 0) return false;
  if (g_insetFrame.shown) return false;  // its fade ends in the call
  static const int order[kSpriteCount] = {5, 4, 3, 2, 1, 0};
  int modes[kSpriteCount];
  if (PlanSpriteCrossFade(now, order, modes)) return false;  // a page of its own
  for (int n = 1; n < kLayerCount; ++n) {
    const LayerRecord& l = g_layers[n];
    if (!l.visible) continue;
    if (l.transformed || l.colourFilter == 18 || l.colourFilter == 19 || l.colourFilter == 20) return false;
    if (SpriteFadeAlpha(l, now) >= 0) return false;  // the mask is faded for the call
    const AnimationSlot& slot = g_animSlots[n];
    for (int t = 0; t < kAnimationTracks; ++t) {
      const AnimationTrackState& st = slot.trackStates[t];
      if ((st.running || st.finished) && TrackFrame(slot, t) != 0) return false;  // parts: a work plane
    }
  }
  return true;
}

}  // namespace

// Gives 0 for a track, step or frame value out of range, so callers can index planes and frame
// records with any other result.
int TrackFrame(const AnimationSlot& slot, int track) {
  if (track < 0 || track >= kAnimationTracks) return 0;
  const int step = slot.trackStates[track].step;
  if (step < 0 || step >= kAnimationSteps) return 0;
  const int f = slot.tracks[track].frame[step];
  return f > 0 && f < kAnimationFrames ? f : 0;
}

bool FramePartRect(const ZokFrameInfo& info, int64_t x, int64_t y, RECT* out) {
  // Summed in 64 bits, so that a sum too large for a RECT is refused instead of wrapping; out is
  // then left as it was.
  const int64_t right = x + info.width, bottom = y + info.height;
  for (int64_t v : {x, y, right, bottom})
    if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = {int32_t(x), int32_t(y), int32_t(right), int32_t(bottom)};
  return true;
}

void ComposeScene(int full) {
  // All bands share this time. Read anew for each band, it would give neighbouring bands different
  // fade strengths and leave visible seams.
  const uint32_t now = platform::NowMs();
  const PlaneId page = g_transition.pageComposing;
  LayerRecord& bg = g_layers[0];
  int pageWidth = 0, pageHeight = 0;
  if (GetPlaneSize(page, &pageWidth, &pageHeight) && pageHeight > 0 && ComposesByRows(full, bg, now)) {
    // A page of 768 rows takes 24 bands; the minimum shortens the last band for other heights.
    for (int top = 0; top < pageHeight; top += kBandRows) {
      SetRowBand(page, top, std::min(top + kBandRows, pageHeight));
      DrawLayers(page, page, bg, full, now);
    }
    // The band has to be lifted before the filters below, which work on the whole page.
    ClearRowBand();
  } else {
    PlaneId target = page;
    // If the work plane cannot be made, the background is drawn on the page itself.
    if (bg.transformed && CreatePlane(kLayerWorkPlaneBase, 1024, 768)) target = kLayerWorkPlaneBase;
    DrawLayers(page, target, bg, full, now);
  }
  FlagFacePortraitRedraw();
  g_messageState.backdropDirty = 1;
  ApplyScreenFilter(page);
  ApplyPageZoom(page);
  ApplyGlow(page);
}

int ApplyLayerFilter(int layer, int filter, int strength, int noRecord) {
  if (layer < 0 || layer >= kLayerCount || (filter != 0 && filter != 1)) return 0;
  LayerRecord& l = g_layers[layer];
  // A recorded filter of one kind refuses the other kind; noRecord skips this test and leaves the
  // record alone.
  if (!noRecord && l.filterStrength != 0 && l.filterKind != filter) return 0;
  auto run = [&](PlaneId plane, uint8_t* mask) {
    return filter == 0 ? SharpenPlane(plane, mask, strength) : BlurPlane(plane, mask, strength);
  };
  const PlaneId picture = LayerPicturePlane(layer);
  if (!run(picture, layer == 0 ? nullptr : l.mask)) return 0;
  if (l.animated) {
    // Frames 2 .. count of the slot's picture: the frame planes after the picture that exist.
    for (int f = 1; f < kAnimationFrames && PlaneSurface(picture + f); ++f)
      if (!run(picture + f, nullptr)) return 0;
  }
  if (!noRecord) {
    // Repeated use adds up: strengths 2 and 3 are recorded as 5.
    l.filterStrength += strength;
    l.filterKind = filter;
  }
  // The stretched copy was made from the unfiltered picture and has to be rebuilt.
  if (l.transformed) l.rerender = 1;
  return 1;
}

void FreeLayerPicture() {
  FreePlane(kLayerPicturePlane);
  g_layerPicture.loaded = 0;
  std::free(g_layerPicture.maskAlloc);
  g_layerPicture.maskAlloc = nullptr;
  // mask is cleared together with the allocation it was loaded with and is not freed separately.
  g_layerPicture.mask = nullptr;
  g_layerPicture.maskWidth = g_layerPicture.maskHeight = 0;
}

int LoadLayerPicture(const char* name, int layer) {
  // The old picture goes before any check, so a null name or a failed load leaves none loaded.
  FreeLayerPicture();
  if (!name) return 0;
  char base[20];
  std::snprintf(base, sizeof base, "%s", name);
  char file[32], archive[32];
  std::snprintf(file, sizeof file, "%s.zok", base);
  FindSpriteArchive(archive, file);
  int w = 0, h = 0;
  // DrawLayerPicture blends a full screen from the top left corner, so a smaller picture is
  // refused.
  if (!LoadImageToPlane(file, kLayerPicturePlane, 1, archive, 0) ||
      !GetPlaneSize(kLayerPicturePlane, &w, &h) || w < 1024 || h < 768) {
    FreePlane(kLayerPicturePlane);
    return 0;
  }
  std::snprintf(file, sizeof file, "%s.msk", base);
  FindSpriteArchive(archive, file);
  int mw = 0, mh = 0;
  // The mask must be exactly as wide as the picture, because both are walked row by row together,
  // and at least a screen high.
  if (!LoadMaskImage(archive, file, 1, &g_layerPicture.maskAlloc, &g_layerPicture.mask, &mw, &mh) ||
      mw != w || mh < 768) {
    FreeLayerPicture();
    return 0;
  }
  g_layerPicture.maskWidth = mw;
  g_layerPicture.maskHeight = mh;
  g_layerPicture.layer = layer;
  // Set only once picture and mask are both in place, as DrawLayerPicture relies on it.
  g_layerPicture.loaded = 1;
  std::memcpy(g_layerPicture.name, base, sizeof g_layerPicture.name);
  return 1;
}

void DrawLayerPicture(PlaneId dest, int layer) {
  LayerPicture& p = g_layerPicture;
  if (!p.loaded || !p.mask) return;
  // Layer 6 is turned into -1 for good, the value DrawLayers asks for, so such a picture appears
  // behind the sprites.
  if (p.layer == 6) p.layer = -1;
  if (p.layer != layer) return;
  BlendPlanes(dest, dest, kLayerPicturePlane, {0, 0}, {0, 0}, {0, 0}, kScreenSize, 0, p.mask, MaskAlpha,
              size_t(p.maskWidth) * size_t(p.maskHeight));
}
