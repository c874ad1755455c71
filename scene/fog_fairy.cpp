/*
 * Draws two scene overlays, each from a heap record of its own: a coloured fog blended into a
 * given page, and a trail of sparkles blended straight onto plane 1. A record must be created
 * before its Start has an effect; later frames draw from the clocks that Start set up. Fog drawing
 * turns its clocks into a strength and a texture offset, scales the mask by that strength and
 * tiles it over the page. Sparkles get their emission points and delays once, in Start; drawing
 * works out their present place and strength and then advances their clocks. The fog's settings
 * can be saved and restored, without its clock positions.
 */
#include "scene/fog_fairy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "display/blend.h"
#include "platform/random.h"
#include "resources/record_io.h"
#include "scene/frame_driver.h"

FogEffect* g_fogEffect = nullptr;
FairyEffect* g_fairyEffect = nullptr;

namespace {

constexpr int kPageWidth = 1024, kPageHeight = 768;
constexpr size_t kFogMaskBytes = size_t(kFogTextureWidth) * kFogTextureHeight;
constexpr PlaneId kScreen = 1;
constexpr int kCell = 8;

// Truncation toward zero that stays defined for any double.
int32_t Trunc(double v) {
  // The negated comparison also catches NaN, which fails every ordered comparison and gives 0
  // here; values that are too low give INT32_MIN.
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

// An inactive or zero-length clock gives 0, so Triangle returns its `from` value: the fog then
// stays at alphaFrom and does not drift.
double Progress(const TweenTimer& t) {
  return t.active && t.duration ? double(t.elapsed) / double(t.duration) : 0.0;
}

// From `from` to `to` in the first half of the cycle and back in the second.
double Triangle(double from, double to, double p) {
  // With from 40 and to 200, p = 0.25 gives 120, p = 0.5 gives 200 and p = 0.75 gives 120 again,
  // so one cycle joins the next without a jump.
  return p <= 0.5 ? from + (to - from) * 2 * p : to - (to - from) * 2 * (p - 0.5);
}

// Lifts a negative remainder into 0..n-1, so that a negative amplitude still yields a point inside
// the texture: v = -30 with n = 800 gives 770.
int Wrap(int32_t v, int n) { return int((v % n + n) % n); }

// A cycle of 0 ms leaves the clock inactive: AdvanceFogEffect skips it and Progress stays at 0.
void RestartCycle(TweenTimer& t, uint32_t cycleMs) {
  t = TweenTimer{-1, cycleMs != 0 ? 1 : 0, 0, cycleMs, 1, 0, 0};
}

// Reads the cycle lengths from the record, so they must be stored before this call. The colour
// plane is marked too, because a start may have changed the colour.
void RestartFogClocks(FogEffect& f) {
  RestartCycle(f.alphaTween, f.alphaCycleMs);
  RestartCycle(f.xTween, f.xCycleMs);
  RestartCycle(f.yTween, f.yCycleMs);
  f.colourDirty = 1;
}

// The fields in file order: 12 bytes, 4 colour bytes and 20 bytes, which make the 36 of
// kFogStateFileSize. The cycles are signed here though the effect holds them unsigned, so
// CheckFogState sees a value above INT32_MAX as negative.
struct SavedFog {
  int32_t active, alphaFrom, alphaTo;
  uint8_t colour[4];
  int32_t xAmplitude, yAmplitude, xCycleMs, yCycleMs, alphaCycleMs;
};

SavedFog ReadSavedFog(const uint8_t* in) {
  RecordReader r{in};
  SavedFog s{};
  // The comma operators run the reads from left to right; their order must match the writes in
  // SaveFogState.
  s.active = r.I32(), s.alphaFrom = r.I32(), s.alphaTo = r.I32();
  r.Bytes(s.colour, 4);
  s.xAmplitude = r.I32(), s.yAmplitude = r.I32();
  s.xCycleMs = r.I32(), s.yCycleMs = r.I32(), s.alphaCycleMs = r.I32();
  return s;
}

// Separate buffers, so that the loop runs on vectors.
void ScaleBytes(const uint8_t* __restrict from, uint8_t* __restrict to, size_t n, uint16_t factor) {
  // With a factor of at most 255 the product is at most 65025 and fits 16 bits. The shift divides
  // by 256, so a mask byte of 255 at factor 255 becomes 254.
  for (size_t i = 0; i < n; ++i) to[i] = uint8_t(uint16_t(from[i] * factor) >> 8);
}

// The fog mask scaled by alpha as ScaleMaskRect scales it; the mask itself when no buffer can be
// had (as when the undo record cannot be allocated).
const uint8_t* ScaledFogMask(FogEffect& f, int alpha) {
  // Allocated when first needed and kept until DestroyFogEffect. If that fails, the next call
  // tries again, and meanwhile the fog is drawn with the unscaled mask.
  if (!f.scaled) f.scaled = AllocAlignedBuffer(kFogMaskBytes, &f.scaledAllocation);
  if (!f.scaled) return f.mask;
  // Scaling starts from the untouched mask each time, so rounding losses do not build up as the
  // strength changes.
  if (f.scaledAlpha != alpha) {
    ScaleBytes(f.mask, f.scaled, kFogMaskBytes, uint16_t(alpha));
    f.scaledAlpha = alpha;
  }
  return f.scaled;
}

bool Spent(const FairyParticle& p) { return p.life.duration != 0 && p.life.elapsed >= p.life.duration; }

}  // namespace

// ---- Fog.

int CreateFogEffect() {
  DestroyFogEffect();
  g_fogEffect = new (std::nothrow) FogEffect{};
  if (!g_fogEffect) return 0;
  FogEffect& f = *g_fogEffect;
  // No strength in 0..255 equals -1, so the first drawing is sure to fill the scaled buffer.
  f.scaledAlpha = -1;
  CreatePlane(kFogPlane, kFogTextureWidth, kFogTextureHeight);
  // A missing mask does not fail the creation: the fog can still be started, advanced and saved,
  // and DrawFogEffect returns early on the null mask.
  int w = 0, h = 0;
  if (LoadMaskImage("chip.arc", "fog.msk", 1, &f.maskAllocation, &f.mask, &w, &h) &&
      (w != kFogTextureWidth || h != kFogTextureHeight)) {
    std::free(f.maskAllocation);  // the tiles are cut from an 800 x 600 texture
    f.maskAllocation = nullptr;
    f.mask = nullptr;
  }
  return 1;
}

void DestroyFogEffect() {
  if (!g_fogEffect) return;
  FreePlane(kFogPlane);
  // Memory is released through the allocation pointers, since the aligned address handed out for
  // drawing need not be the start of its block.
  std::free(g_fogEffect->maskAllocation);
  std::free(g_fogEffect->scaledAllocation);
  delete g_fogEffect;
  g_fogEffect = nullptr;
}

int FogEffectExists() { return g_fogEffect ? 1 : 0; }

int IsFogEffectRunning() { return g_fogEffect && g_fogEffect->active ? 1 : 0; }

void StartFogEffect(int red, int green, int blue, int alphaFrom, int alphaTo, int alphaCycleMs,
                    int xAmplitude, int xCycleMs, int yAmplitude, int yCycleMs) {
  if (!g_fogEffect) return;
  FogEffect& f = *g_fogEffect;
  // Stored blue first, the byte order that the slot file and the fill in DrawFogEffect rely on.
  f.colour[0] = uint8_t(blue), f.colour[1] = uint8_t(green), f.colour[2] = uint8_t(red), f.colour[3] = 0;
  f.alphaFrom = std::clamp(alphaFrom, 0, 255);
  f.alphaTo = std::clamp(alphaTo, 0, 255);
  // A negative cycle would become a huge unsigned length; it is taken as 0, which means no change
  // over time.
  f.alphaCycleMs = uint32_t(std::max(alphaCycleMs, 0));
  f.xAmplitude = xAmplitude, f.yAmplitude = yAmplitude;
  f.xCycleMs = uint32_t(std::max(xCycleMs, 0));
  f.yCycleMs = uint32_t(std::max(yCycleMs, 0));
  f.active = 1;
  RestartFogClocks(f);
}

void StopFogEffect() {
  if (!g_fogEffect) return;
  FogEffect& f = *g_fogEffect;
  // The last page was composed with the fog: without a fog running nothing would compose it again.
  if (f.active) g_recomposeRequested = 1;
  f.active = 0;
  // With the clocks cleared Progress returns 0, so GetFogDrawState reports alphaFrom and no offset
  // for a stopped fog.
  for (TweenTimer* t : {&f.alphaTween, &f.xTween, &f.yTween}) t->active = 0, t->elapsed = t->duration = 0;
}

void AdvanceFogEffect(uint32_t elapsedMs) {
  if (!g_fogEffect || !g_fogEffect->active) return;
  FogEffect& f = *g_fogEffect;
  for (TweenTimer* t : {&f.xTween, &f.yTween, &f.alphaTween})
    if (t->active) AdvanceTween(t, elapsedMs);
}

void GetFogDrawState(int* alpha, int* xOffset, int* yOffset) {
  const FogEffect* f = g_fogEffect;
  if (!f) {
    *alpha = *xOffset = *yOffset = 0;
    return;
  }
  *alpha = Trunc(Triangle(f->alphaFrom, f->alphaTo, Progress(f->alphaTween)));
  *xOffset = Wrap(Trunc(Triangle(0, f->xAmplitude, Progress(f->xTween))), kFogTextureWidth);
  *yOffset = Wrap(Trunc(Triangle(0, f->yAmplitude, Progress(f->yTween))), kFogTextureHeight);
}

void DrawFogEffect(int page) {
  FogEffect* f = g_fogEffect;
  if (!f || !f->active || !f->mask) return;
  if (f->colourDirty) {
    // Blue goes into bits 16 to 23 and red into the lowest byte: red 255, green 128, blue 0 gives
    // 0x0080FF.
    FillPlane(kFogPlane, uint32_t(f->colour[0]) << 16 | uint32_t(f->colour[1]) << 8 | f->colour[2]);
    f->colourDirty = 0;
  }
  int alpha = 0, xOffset = 0, yOffset = 0;
  GetFogDrawState(&alpha, &xOffset, &yOffset);
  if (alpha <= 0) return;  // every scaled mask byte would be 0
  const uint8_t* mask = ScaledFogMask(*f, alpha);
  // The texture repeated from texture point (xOffset, yOffset): at most three rows by three columns.
  for (int top = 0, ty = yOffset; top < kPageHeight; ty = 0) {
    const int h = std::min(kFogTextureHeight - ty, kPageHeight - top);
    for (int left = 0, tx = xOffset; left < kPageWidth; tx = 0) {
      const int w = std::min(kFogTextureWidth - tx, kPageWidth - left);
      BlendPlanes(page, page, kFogPlane, POINT{left, top}, POINT{left, top}, POINT{tx, ty}, SIZE{w, h}, 0,
                  mask, MaskAlpha, kFogMaskBytes);
      left += w;
    }
    top += h;
  }
}

void RefillFogColourPlane() {
  if (g_fogEffect) g_fogEffect->colourDirty = 1;
}

void SaveFogState(uint8_t* out) {
  RecordWriter w{out};
  // A block of zeros reads back as an inactive fog, which CheckFogState accepts and LoadFogState
  // turns into a stop.
  if (!g_fogEffect) {
    w.Zeros(kFogStateFileSize);
    return;
  }
  const FogEffect& f = *g_fogEffect;
  w.I32(f.active), w.I32(f.alphaFrom), w.I32(f.alphaTo);
  w.Bytes(f.colour, 3);
  w.U8(0);
  w.I32(f.xAmplitude), w.I32(f.yAmplitude);
  w.U32(f.xCycleMs), w.U32(f.yCycleMs), w.U32(f.alphaCycleMs);
}

int CheckFogState(const uint8_t* in, size_t size) {
  if (!in || size < kFogStateFileSize) return 0;
  const SavedFog s = ReadSavedFog(in);
  if (s.active != 0 && s.active != 1) return 0;
  if (!s.active) return 1;  // a later start sets every field
  // These are the limits StartFogEffect clamps to, so what SaveFogState writes for a running fog
  // passes.
  if (s.alphaFrom < 0 || s.alphaFrom > 255 || s.alphaTo < 0 || s.alphaTo > 255) return 0;
  return s.xCycleMs >= 0 && s.yCycleMs >= 0 && s.alphaCycleMs >= 0 ? 1 : 0;
}

void LoadFogState(const uint8_t* in) {
  if (!g_fogEffect || !in) return;
  const SavedFog s = ReadSavedFog(in);
  if (!s.active) {
    StopFogEffect();
    return;
  }
  // Starting anew sets the clocks back to 0, so a restored fog begins its cycles again. The colour
  // indices run backwards because red is passed first but stored last.
  StartFogEffect(s.colour[2], s.colour[1], s.colour[0], s.alphaFrom, s.alphaTo, s.alphaCycleMs, s.xAmplitude,
                 s.xCycleMs, s.yAmplitude, s.yCycleMs);
}

// ---- Fairy particles.

int CreateFairyEffect() {
  DestroyFairyEffect();
  g_fairyEffect = new (std::nothrow) FairyEffect{};
  if (!g_fairyEffect) return 0;
  FairyEffect& f = *g_fairyEffect;
  int bits = 0, w = 0, h = 0;
  // A failed load only sets status and the function still returns 1; starting and drawing then
  // refuse the nonzero status. The result is 0 only when the record itself cannot be allocated.
  if (!LoadImageToPlaneWithInfo("fairy.zok", kFairyPlane, 1, &f.pictureInfo, &bits, "effect.arc")) {
    f.status = -1;
  } else if (!LoadMaskImage("effect.arc", "fairy.msk", 1, &f.maskAllocation, &f.mask, &w, &h) ||
             w != f.pictureInfo.width || h != f.pictureInfo.height) {
    f.status = -2;  // the mask is read with the picture's width as its stride
  }
  return 1;
}

void DestroyFairyEffect() {
  if (!g_fairyEffect) return;
  // The vector holds plain pointers, so the sparkles must be deleted before the record that lists
  // them.
  ClearFairyEffect();
  std::free(g_fairyEffect->maskAllocation);
  FreePlane(kFairyPlane);
  delete g_fairyEffect;
  g_fairyEffect = nullptr;
}

// A sparkle that has not started yet is not spent either, so the trail counts as running through
// its delays.
int IsFairyEffectRunning() {
  const FairyEffect* f = g_fairyEffect;
  if (!f || f->status != 0 || !f->active) return 0;
  for (const FairyParticle* p : f->particles)
    if (p && !Spent(*p)) return 1;
  return 0;
}

// Lagrange interpolation: at a node one weight is 1 and the others are 0, so the curve passes
// through the four values. Between nodes weights can be negative and the curve can overshoot:
// values 0, 100, 200, 300 give about 158 at t = 0.5.
double InterpolateFairyPath(const double values[4], double t) {
  static const double nodes[4] = {0.0, 0.25, 0.7, 1.0};
  double sum = 0;
  for (int i = 0; i < 4; ++i) {
    double term = values[i];
    for (int j = 0; j < 4; ++j)
      if (j != i) term *= (t - nodes[j]) / (nodes[i] - nodes[j]);
    sum += term;
  }
  return sum;
}

int StartFairyEffect(uint8_t cell, uint32_t trailMs, uint32_t intervalMs, const int32_t points[8],
                     int mirror) {
  if (!g_fairyEffect || g_fairyEffect->status != 0) return 0;
  ClearFairyEffect();
  FairyEffect& f = *g_fairyEffect;
  f.cell = cell;
  f.lifeMs = kFairyLifeMs;
  f.intervalMs = intervalMs != 0 ? intervalMs : 15;
  std::memcpy(f.points, points, sizeof f.points);
  f.active = 1;
  // A trail of 3000 ms at the default interval of 15 ms has 200 sparkles. A trail shorter than one
  // interval has none, which also keeps a trailMs of 0 from reaching the division below.
  const uint32_t count = std::min(trailMs / f.intervalMs, kMaxFairyParticles);
  double xs[4], ys[4];
  for (int k = 0; k < 4; ++k) xs[k] = points[2 * k], ys[k] = points[2 * k + 1];
  try {
    f.particles.assign(count, nullptr);
  } catch (...) {
    // Without memory for the list the effect becomes active with no sparkles, and the call still
    // succeeds.
    f.particles.clear();
  }
  f.particleCount = int32_t(f.particles.size());
  for (int32_t i = 0; i < f.particleCount; ++i) {
    const uint32_t delay = uint32_t(i) * f.intervalMs;
    // The place on the curve follows the emission time: sparkle 100 of a 3000 ms trail at 15 ms
    // has delay 1500 and t = 0.5. A trail cut by the cap stops short of the curve's end.
    const double t = double(delay) / double(trailMs);
    const int32_t x = Trunc(InterpolateFairyPath(xs, t)) + platform::Random() % 50;
    const int32_t y = Trunc(InterpolateFairyPath(ys, t)) + platform::Random() % 50 - 25;
    FairyParticle* p = new (std::nothrow) FairyParticle{};
    if (!p) continue;  // an empty entry, skipped by drawing and clearing
    p->alive = 1, p->x = x, p->y = y;
    // Only the first sparkle is marked started; ComputeFairyParticle shows nothing of the others
    // until their clocks are.
    p->life = TweenTimer{0, 1, 0, kFairyLifeMs, delay == 0 ? 1 : 0, delay, 0};
    f.particles[size_t(i)] = p;
  }
  f.mirror = mirror;
  return 1;
}

// Drops the trail but keeps the picture and mask, so another StartFairyEffect can follow at once.
void ClearFairyEffect() {
  FairyEffect* f = g_fairyEffect;
  if (!f || f->status != 0 || !f->active) return;
  for (FairyParticle* p : f->particles) delete p;
  f->particles.clear();
  f->particleCount = 0;
  f->active = 0;
}

// Returns 0 and leaves the outputs alone for a sparkle that is waiting or spent. Halfway through
// its life one stands 50 pixels left of and 150 below its emission point, with alpha 127.
int ComputeFairyParticle(const FairyParticle* particle, POINT* positionOut, uint16_t* alphaOut) {
  const TweenTimer& t = particle->life;
  if (Spent(*particle) || !t.started) return 0;
  const double p = Progress(t);
  *positionOut = POINT{Trunc(particle->x - 100 * p), Trunc(particle->y + 300 * p)};
  *alphaOut = uint16_t(Trunc((1 - p) * 255));
  return 1;
}

int DrawFairyEffect(uint32_t elapsedMs) {
  FairyEffect* f = g_fairyEffect;
  if (!f || f->status != 0) return 0;
  if (!f->active || f->particleCount <= 0) return 1;
  const int stride = f->pictureInfo.width;
  const RECT cell{kCell * f->cell, 0, kCell * f->cell + kCell, kCell};
  // A cell outside the picture has nothing to show.
  const bool drawable = cell.right <= stride && f->pictureInfo.height >= kCell;
  const size_t maskBytes = size_t(stride) * size_t(f->pictureInfo.height);
  // A cell counts as visible when at least one of its 8 x 8 pixels is on the page, hence the lower
  // limit of -8.
  const auto onScreen = [](POINT p) {
    return p.x > -kCell && p.x < kPageWidth && p.y > -kCell && p.y < kPageHeight;
  };
  for (FairyParticle* p : f->particles) {
    POINT pos{};
    uint16_t alpha = 0;
    if (!drawable || !p || !p->alive || !ComputeFairyParticle(p, &pos, &alpha) || alpha == 0) continue;
    // Mirrors the left edge of the cell: pos.x = 100 puts the second copy at 924.
    const POINT mirrored{kPageWidth - pos.x, pos.y};
    if (!onScreen(pos) && !(f->mirror && onScreen(mirrored))) continue;
    // The cell's mask bytes scaled in place (as ScaleMaskRect scales them) and put back after.
    uint8_t saved[kCell * kCell];
    for (int row = 0; row < kCell; ++row) {
      uint8_t* m = f->mask + size_t(row) * stride + cell.left;
      std::memcpy(saved + row * kCell, m, kCell);
      for (int i = 0; i < kCell; ++i) m[i] = uint8_t((m[i] * unsigned(alpha)) >> 8);
    }
    const POINT from{cell.left, 0};
    BlendPlanes(kScreen, kScreen, kFairyPlane, pos, pos, from, SIZE{kCell, kCell}, 0, f->mask, MaskAlpha,
                maskBytes);
    if (f->mirror)  // the picture itself is not flipped
      BlendPlanes(kScreen, kScreen, kFairyPlane, mirrored, mirrored, from, SIZE{kCell, kCell}, 0, f->mask,
                  MaskAlpha, maskBytes);
    // Sparkles share the same mask cell, so without this each one would be scaled on top of the
    // one before and fade too far.
    for (int row = 0; row < kCell; ++row)
      std::memcpy(f->mask + size_t(row) * stride + cell.left, saved + row * kCell, kCell);
  }
  // Runs after drawing, so a frame shows the clocks as the previous one left them. Sparkles that
  // were skipped above are advanced as well, or waiting ones would not get through their delay.
  for (FairyParticle* p : f->particles)
    if (p) AdvanceTween(&p->life, elapsedMs);
  return 1;
}
