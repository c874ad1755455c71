// Sprite layers onto a page: the work plane (picture plus the parts its animation shows), then
// through the sprite's mask, additive or not, scaled or rotated, faded while a timed fade runs.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/blend.h"
#include "display/image_ops.h"
#include "platform/random.h"
#include "scene/scene.h"
#include "shell/config.h"

void* g_chatWindowMaskAlloc;
// While this is null the chat window behind filters 19 and 20 is left out. It must cover 272 x 288
// bytes.
uint8_t* g_chatWindowMask;

namespace {

constexpr int kChatWindowWidth = 272, kChatWindowHeight = 288;
constexpr uint32_t kNoiseAlpha = 64;

// The unsigned subtraction stays right when the millisecond counter wraps: a start of 0xFFFFFF00
// and a now of 0x100 give 512 ms. The fadeMs test protects the division in SpriteFadeAlpha.
bool FadeApplies(const LayerRecord& l, uint32_t now) {
  return g_layerMoveClock.active && !g_layerMoveClock.delayPending && l.moving && l.fadeMode != 0 &&
         now - g_layerMoveClock.startMs > l.delayMs && l.fadeMs != 0;
}

// Uses the same tests as the loop in BuildWorkPlane; if they differ, a part could be left out.
// Frame 0 counts as no part, because picture + 0 is the picture's own plane.
bool HasParts(const AnimationSlot& slot) {
  for (int t = 0; t < kAnimationTracks; ++t) {
    const AnimationTrackState& st = slot.trackStates[t];
    if ((st.running || st.finished) && TrackFrame(slot, t) != 0) return true;
  }
  return false;
}

// The work plane: the picture's shown rectangle and every part its animation shows, in one list.
bool BuildWorkPlane(int s, const LayerRecord& l, PlaneId picture, PlaneId work) {
  int pw = 0, ph = 0;
  if (!GetPlaneSize(picture, &pw, &ph) || !CreatePlane(work, pw, ph)) return false;
  const AnimationSlot& slot = g_animSlots[s + 1];
  // Room for the picture, one part per track and the end mark. The entries point into the
  // rectangle arrays, so those must stay unchanged until BlitList returns; being static, all three
  // are shared by every call.
  static BlitEntry list[kAnimationTracks + 2];
  static RECT srcRects[kAnimationTracks], dstRects[kAnimationTracks];
  int n = 0;
  // The picture comes first so that the parts land on top of it.
  list[n++] = {work, picture, &l.srcRect, &l.srcRect, 0};
  for (int t = 0; t < kAnimationTracks; ++t) {
    const AnimationTrackState& st = slot.trackStates[t];
    if (!st.running && !st.finished) continue;
    const int f = TrackFrame(slot, t);
    if (f == 0) continue;
    const ZokFrameInfo& info = slot.frameInfo[f];
    if (!FramePartRect(info, info.x, info.y, &dstRects[t])) continue;
    srcRects[t] = {0, 0, info.width, info.height};
    list[n++] = {work, picture + f, &srcRects[t], &dstRects[t], info.reserved ? kBlitColourKey : 0u};
  }
  list[n] = {kEndOfBlitList, 0, nullptr, nullptr, 0};
  BlitList(list);
  if (l.colourFilter == 18) {
    // Noise over the whole sprite, tiles of at most 1024 x 768; the first row of tiles reads the
    // noise from a random row.
    const int r = platform::Random() % 768;
    for (int y = 0, row = 0; y < l.srcRect.bottom; ++row) {
      // With a random row of 700 and a sprite 900 rows high, the tile heights are 68, 768 and 64.
      // Only the first row starts inside the noise, so the pattern shifts from draw to draw.
      const int sy = row == 0 ? r : 0;
      const int th = std::min(768 - sy, int(l.srcRect.bottom) - y);
      for (int x = 0; x < l.srcRect.right; x += 1024) {
        const int tw = std::min(1024, int(l.srcRect.right) - x);
        BlendPlanes(work, work, kNoisePlane, {x, y}, {x, y}, {0, sy}, {tw, th}, kNoiseAlpha, nullptr, 0);
      }
      y += th;
    }
  }
  return true;
}

bool RectInside(const RECT& r, int w, int h) {
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}

// The scaled or rotated picture and its mask are kept between frames. They are built again only
// when rerender is set; otherwise the stored result is just blended.
void DrawTransformed(PlaneId dest, int s, LayerRecord& l, PlaneId work, uint32_t now, int crossFade) {
  const PlaneId plane = kLayerTransformPlaneBase + s + 1;
  if (l.rerender) {
    const int w = l.zoomDstRect.right - l.zoomDstRect.left, h = l.zoomDstRect.bottom - l.zoomDstRect.top;
    std::free(l.transformMaskAlloc);
    l.transformMaskAlloc = nullptr;
    l.transformMask = nullptr;
    // Cleared before the checks, so a build that fails isn't tried again each frame. The null mask
    // then keeps the sprite from being drawn until rerender is set again.
    l.rerender = 0;
    int ww = 0, wh = 0;
    // The mask is read with the work plane's row length, so the widths must be equal; the mask may
    // have more rows than the plane, but not fewer.
    if (w <= 0 || h <= 0 || !l.mask || !GetPlaneSize(work, &ww, &wh) || ww != l.maskWidth ||
        wh > l.maskHeight || !CreatePlane(plane, w, h))
      return;
    l.transformMask = AllocZeroedAlignedBuffer(size_t(w) * size_t(h), &l.transformMaskAlloc);
    if (!l.transformMask) return;
    const RECT to{0, 0, w, h};
    const int smooth = g_gameConfig[ConfigIndex::SmoothScaling] != 0;
    if (l.angle == 0.0)
      StretchSurface(&l.zoomSrcRect, PlaneSurface(plane), PlaneSurface(work), &to, l.transformMask, l.mask,
                     smooth, 0);
    else
      RotateScalePlane(&to, plane, work, l.transformMask, l.mask, smooth, l.scaleX, l.angle, l.pivotX,
                       l.pivotY, l.srcHalfWidth, l.srcHalfHeight);
  }
  int w = 0, h = 0;
  if (!l.transformMask || !GetPlaneSize(plane, &w, &h)) return;
  MaskRectBackup backup{};
  // With a cross-fade the sprite's own fade is skipped and it is drawn at its full mask.
  if (!crossFade) {
    const int a = SpriteFadeAlpha(l, now);
    const RECT all{0, 0, w, h};
    if (a >= 0) ScaleMaskRect(&all, &backup, uint16_t(a), l.transformMask, w);
  }
  const POINT at{l.zoomDstRect.left, l.zoomDstRect.top};
  BlendPlanes(dest, dest, plane, at, at, {0, 0}, {l.zoomDstRect.right - at.x, l.zoomDstRect.bottom - at.y}, 0,
              l.transformMask, MaskAlpha | (l.additive ? Additive : 0u), size_t(w) * size_t(h));
  RestoreMaskRect(&backup);
}

void DrawUntransformed(PlaneId dest, int s, LayerRecord& l, PlaneId source, uint32_t now, int crossFade) {
  int sw = 0, sh = 0;
  if (!l.mask || !GetPlaneSize(source, &sw, &sh) || sw != l.maskWidth) return;
  const RECT& z = l.srcRect;
  const POINT p{l.dstRect.left, l.dstRect.top}, from{z.left, z.top};
  const SIZE size{z.right - z.left, z.bottom - z.top};
  MaskRectBackup backup{};
  if (!crossFade) {
    const int a = SpriteFadeAlpha(l, now);
    // The mask's own width is its stride (the bytes scaled are those the blend reads).
    if (a >= 0 && RectInside(z, l.maskWidth, l.maskHeight))
      ScaleMaskRect(&z, &backup, uint16_t(a), l.mask, l.maskWidth);
  }
  // The chat window goes in before the sprite and so lies behind it, 28 pixels to the left and 40
  // up: a sprite at (100, 100) puts it at (72, 60).
  if ((l.colourFilter == 19 || l.colourFilter == 20) && g_chatWindowMask) {
    const POINT w{p.x - 28, p.y - 40};
    BlendPlanes(dest, dest, kChatWindowPlane, w, w, from, {kChatWindowWidth, kChatWindowHeight}, 0,
                g_chatWindowMask, MaskAlpha, size_t(kChatWindowWidth) * kChatWindowHeight);
  }
  BlendPlanes(dest, dest, source, p, p, from, size, 0, l.mask, MaskAlpha | (l.additive ? Additive : 0u),
              size_t(l.maskWidth) * size_t(std::max(l.maskHeight, 0)));
  // The noise lies over the finished sprite. A random start row of 0 to 355 plus 220 rows stays
  // within the 768 rows of noise.
  if (l.colourFilter == 19)
    BlendPlanes(dest, dest, kNoisePlane, p, p, {0, platform::Random() % 356}, {220, 220}, kNoiseAlpha,
                nullptr, 0);
  RestoreMaskRect(&backup);
}

}  // namespace

// Returns -1 for no fade, which callers must tell from 0, fully transparent. With a start of 1000,
// a delay of 100 and a fade of 500 ms, time 1350 gives 250 / 500 * 255 = 127, or 128 for a
// negative fadeMode.
int SpriteFadeAlpha(const LayerRecord& l, uint32_t now) {
  if (!FadeApplies(l, now)) return -1;
  const double t = double(now - g_layerMoveClock.startMs - l.delayMs) / double(l.fadeMs) * 255.0;
  int a = t >= 255.0 ? 255 : int(t);
  if (l.fadeMode < 0) a = 255 - a;
  return a;
}

// Decides whether the fading sprites can share one cross-fade. A fading sprite that also moves
// counts as mode 2, and a mode above 1 rules it out for all; the return then comes early, so later
// entries of modes aren't set. Hidden sprites and numbers out of range get mode 0.
int PlanSpriteCrossFade(uint32_t now, const int order[kSpriteCount], int modes[kSpriteCount]) {
  int any = 0;
  for (int i = 0; i < kSpriteCount; ++i) {
    modes[i] = 0;
    const int s = order[i];
    if (s < 0 || s >= kSpriteCount) continue;
    const LayerRecord& l = g_layers[s + 1];
    if (!l.visible || !FadeApplies(l, now)) continue;
    modes[i] = (l.moveDx != 0 || l.moveDy != 0) ? 2 : l.fadeMode;
    if (modes[i] > 1) return 0;
    if (modes[i] != 0) any = 1;
  }
  return any;
}

void DrawSpriteLayer(PlaneId dest, int s, uint32_t now, int crossFade) {
  if (s < 0 || s >= kSpriteCount) return;
  LayerRecord& l = g_layers[s + 1];
  if (l.visible) {
    const PlaneId picture = LayerPicturePlane(s + 1);
    const PlaneId work = kLayerWorkPlaneBase + s + 1;
    if (l.transformed) {
      if (l.geometryValid) {
        // The work plane is needed only to build the transformed picture; without rerender that
        // step is skipped.
        if (!l.rerender || BuildWorkPlane(s, l, picture, work))
          DrawTransformed(dest, s, l, work, now, crossFade);
      }
    } else {
      // Without parts or noise the work plane would hold the picture unchanged: blend from the picture.
      const bool parts = l.colourFilter == 18 || HasParts(g_animSlots[s + 1]);
      if (!parts)
        DrawUntransformed(dest, s, l, picture, now, crossFade);
      else if (BuildWorkPlane(s, l, picture, work))
        DrawUntransformed(dest, s, l, work, now, crossFade);
    }
  }
  // Runs for hidden sprites as well, since it stands outside the visible test.
  DrawLayerPicture(dest, s);
}
