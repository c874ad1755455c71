// Fog and fairy particles. Not built yet: neither is shown.
#pragma once

#include <cstddef>
#include <cstdint>

// Fog.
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

// Fairy particles.
int CreateFairyEffect();
void DestroyFairyEffect();
int IsFairyEffectRunning();
int StartFairyEffect(uint8_t cell, uint32_t trailMs, uint32_t intervalMs, const int32_t points[8],
                     int mirror);
void ClearFairyEffect();
int DrawFairyEffect(uint32_t elapsedMs);

// Slot-file form: Save writes exactly kFogStateFileSize bytes, Check changes nothing, Load commits.
constexpr size_t kFogStateFileSize = 36;
void SaveFogState(uint8_t* out);
int CheckFogState(const uint8_t* in, size_t size);
void LoadFogState(const uint8_t* in);
