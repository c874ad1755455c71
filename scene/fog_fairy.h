// Fog and fairy particles, two scene overlays that scripts switch on and off. Fog: a colour blended
// through an 800x600 texture mask repeated over the page, its strength breathing and the texture
// drifting, each on a looping clock. Fairy particles: 8x8 sparkles emitted one after another along
// a curve through four points, each falling, drifting left and fading for 2000 ms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/geometry.h"
#include "display/planes.h"
#include "display/tween.h"
#include "resources/zok.h"

constexpr PlaneId kFogPlane = 2019;
constexpr int kFogTextureWidth = 800, kFogTextureHeight = 600;

struct FogEffect {
  int32_t active;
  int32_t colourDirty;  // the colour plane is filled again before the next drawing
  uint8_t colour[4];    // blue, green, red, unused
  int32_t alphaFrom;    // 0..255 at the start and end of each alpha cycle
  int32_t alphaTo;      // 0..255 in its middle
  uint32_t alphaCycleMs;
  TweenTimer alphaTween;
  int32_t xAmplitude;  // may be negative
  uint32_t xCycleMs;   // 0: no horizontal drift
  TweenTimer xTween;
  int32_t yAmplitude;
  uint32_t yCycleMs;
  TweenTimer yTween;
  void* maskAllocation;
  uint8_t* mask;  // 800 x 600, or null when "fog.msk" did not load (the fog then draws nothing)
  // The mask scaled by the strength last drawn (scaledAlpha, -1 none): drawing reads it instead of
  // scaling every tile's bytes in place and restoring them, which gives the same pixels.
  void* scaledAllocation;
  uint8_t* scaled;
  int32_t scaledAlpha;
};

extern FogEffect* g_fogEffect;

int CreateFogEffect();
void DestroyFogEffect();
int FogEffectExists();
int IsFogEffectRunning();
void StartFogEffect(int red, int green, int blue, int alphaFrom, int alphaTo, int alphaCycleMs,
                    int xAmplitude, int xCycleMs, int yAmplitude, int yCycleMs);
void StopFogEffect();
void DrawFogEffect(int page);
void AdvanceFogEffect(uint32_t elapsedMs);
// The fog fills its colour plane again (display re-creation).
void RefillFogColourPlane();
// The fog's strength and texture offset now (offsets reduced into the texture).
void GetFogDrawState(int* alpha, int* xOffset, int* yOffset);

// Slot-file form: Save writes exactly kFogStateFileSize bytes, Check changes nothing, Load commits.
constexpr size_t kFogStateFileSize = 36;
void SaveFogState(uint8_t* out);
int CheckFogState(const uint8_t* in, size_t size);
void LoadFogState(const uint8_t* in);

// Fairy particles.
constexpr PlaneId kFairyPlane = 2006;
constexpr uint32_t kFairyLifeMs = 2000;
// A trail holds at most this many sparkles; a longer one is cut at its end.
constexpr uint32_t kMaxFairyParticles = 2000;

struct FairyParticle {
  int32_t alive;
  int32_t x, y;  // emission point
  TweenTimer life;
};

struct FairyEffect {
  int32_t status;  // 0 usable; -1 the sparkle picture did not load; -2 its mask did not load
  int32_t active;
  int32_t mirror;
  int32_t cell;  // the 8x8 cell at x = 8 cell of the sparkle picture
  uint32_t intervalMs;
  uint32_t lifeMs;
  int32_t points[8];  // x0, y0 .. x3, y3
  ZokFrameInfo pictureInfo;
  void* maskAllocation;
  uint8_t* mask;
  int32_t particleCount;
  std::vector<FairyParticle*> particles;  // emission order; an entry may be null
};

extern FairyEffect* g_fairyEffect;

int CreateFairyEffect();
void DestroyFairyEffect();
// 1 while a trail has sparkles still to show (a spent trail stays active but draws nothing).
int IsFairyEffectRunning();
int StartFairyEffect(uint8_t cell, uint32_t trailMs, uint32_t intervalMs, const int32_t points[8],
                     int mirror);
void ClearFairyEffect();
int DrawFairyEffect(uint32_t elapsedMs);
int ComputeFairyParticle(const FairyParticle* particle, POINT* positionOut, uint16_t* alphaOut);
// The curve through (0, v0), (0.25, v1), (0.7, v2), (1, v3) at t.
double InterpolateFairyPath(const double values[4], double t);
