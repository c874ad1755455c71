#include "scene/fog_fairy.h"

#include <cstring>

int CreateFogEffect() { return 1; }
void DestroyFogEffect() {}
int FogEffectExists() { return 0; }
int IsFogEffectRunning() { return 0; }
void StartFogEffect(int red, int green, int blue, int alphaFrom, int alphaTo, int alphaCycleMs,
                    int xAmplitude, int xCycleMs, int yAmplitude, int yCycleMs) {}
void StopFogEffect() {}
void DrawFogEffect(int page) {}
void AdvanceFogEffect(uint32_t elapsedMs) {}
void RefillFogColourPlane() {}
int CreateFairyEffect() { return 1; }
void DestroyFairyEffect() {}
int IsFairyEffectRunning() { return 0; }
int StartFairyEffect(uint8_t cell, uint32_t trailMs, uint32_t intervalMs, const int32_t points[8],
                     int mirror) {
  return 1;
}
void ClearFairyEffect() {}
int DrawFairyEffect(uint32_t elapsedMs) { return 0; }
// PLACEHOLDER until the owner stores its state: zeros, any block of the right size, nothing loaded.
void SaveFogState(uint8_t* out) { std::memset(out, 0, kFogStateFileSize); }
int CheckFogState(const uint8_t* in, size_t size) { return in && size == kFogStateFileSize ? 1 : 0; }
void LoadFogState(const uint8_t* in) {}
