// Weather: falling and rising flakes, rain, drifting and diagonal flakes, petals, a sun flare and
// light orbs drawn onto plane 1 after the scene, each particle's alpha cut by the background's
// one-bit occlusion mask (".fil") and by what stands in front of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry.h"

struct MaskRectBackup;

constexpr int kWeatherLayers = 3;  // depth layers: 0 the nearest
constexpr int kWeatherParticlesPerLayer = 70;
constexpr int kWeatherMaskNameBytes = 13;

struct WeatherParticle {
  int32_t kind;   // petal shape 0..5
  int32_t frame;  // petal animation frame
  int32_t alive;
  int32_t swayPhase;         // 0..239
  int32_t speedVariation;    // type 9: the flare's age in ticks; type 10: the orb's turning direction
  int32_t driftAccumulator;  // petals: fall since the last frame step
  int32_t x, y;              // top-left on the screen; types 6, 7 and 8 keep y in half pixels
  int32_t prevX, prevY;      // type 10: the orb's previous target
  int32_t spare;
};
constexpr size_t kWeatherParticleFileSize = 44;

struct WeatherState {
  int32_t enabled;
  int32_t type;                            // 1..16; other values draw nothing
  int32_t density;                         // 0 or 1: the row of the spawn-interval tables
  int32_t spawnCount;                      // burst size of the rain types 2, 12 and 13
  uint32_t lastSpawnTime[kWeatherLayers];  // types 9 and 10: the first word is a millisecond accumulator
  int32_t maskWidth, maskHeight, maskStride;
  void* maskAlloc;
  uint8_t* mask;  // over the background picture from its top-left; null when none
  void* fullMaskAlloc;
  uint8_t* fullMask;  // 1024 x 768 bits, 128 bytes a row: the mask under a zoomed background
  char maskName[kWeatherMaskNameBytes];
  WeatherParticle particles[kWeatherLayers][kWeatherParticlesPerLayer];
};
extern WeatherState g_weather;

// The saved form (slot block 14): every field in order, pointers as zero words.
constexpr size_t kWeatherStateFileSize = 9312;
void SaveWeatherState(uint8_t* out);
int CheckWeatherState(const uint8_t* in, size_t size);
// Commits a checked form and loads its occlusion mask again; a mask that no longer loads is dropped.
void LoadWeatherState(const uint8_t* in);

// Instruction 0x4e: type 0 switches the weather off; a new type starts with no particles (the light
// orbs at their centres); the same type keeps its particles. A spawn count of 0 counts as 1.
void SetWeather(int type, int density, int spawnCount);
int IsWeatherRunning();
void SwitchWeatherOff();
// Weather off, no particles, no mask (game start, the return to the title).
void ClearWeatherState();
// Spawns, moves by ticks and draws every particle onto plane 1; 0 when nothing was drawn because the
// weather is off or the save, load or settings screen is open.
int DrawWeatherParticles(int ticks);
// The three spawn times, moved on by d ms while weather is on.
void ShiftWeatherSpawnTimes(uint32_t d);
void ReleaseMaskRectBackup(MaskRectBackup* backup);
// Game start: the sheets and their masks are the sizes the particles' frames need. 1/0.
int CheckWeatherPictures();
// Entry i of depth layer d's sway table (i taken modulo 480).
int WeatherSway(int layer, int index);

// ---- The occlusion mask.
// "<name>.fil" from archive as the occlusion mask; names over 12 bytes are refused. 1/0; after a
// failure no mask is loaded.
int LoadWeatherMask(const char* name, const char* archive);
// The mask, its full-screen copy and its name released (instruction 0x60).
void FreeWeatherMask();
// The full-screen copy of a loaded mask, allocated on first use; 0 when there is no mask or no memory.
int EnsureWeatherFullMask();
// fullMask (1024 x 768 bits) from the window of the mask: each screen pixel takes the bit of the
// picture pixel the window shows there. The mask is g_weather's size (maskWidth x maskHeight); a
// window reaching past it gives clear bits there.
void ScaleWeatherMask(const RECT* window, const uint8_t* mask, uint8_t* fullMask, int maskStride);
// The particle's alpha in the work buffer (sheet coordinates, stride the sheet's width): the sheet's
// alpha, 0 under set occlusion bits, then reduced behind the sprite layers (when withSprites or a
// mask is given), the object pictures and the inset frame. pos is in the occlusion source's
// coordinates (the screen when screenCoords, else the background picture). 0 when the particle lies
// wholly outside (0, 0, limitWidth, limitHeight).
int BuildParticleAlpha(POINT pos, const uint8_t* occlusionMask, int limitWidth, int limitHeight,
                       int occlusionStride, uint8_t* work, const uint8_t* source, int stride, int withSprites,
                       int screenCoords, SIZE size, POINT framePos);
// As BuildParticleAlpha; *drawn receives the part of the frame's rectangle that was computed, in
// sheet coordinates (the rest is not to be drawn).
int BuildParticleAlphaClipped(POINT pos, const uint8_t* occlusionMask, int limitWidth, int limitHeight,
                              int occlusionStride, uint8_t* work, const uint8_t* source, int stride,
                              int withSprites, int screenCoords, SIZE size, POINT framePos, RECT* drawn);
