#include "scene/effect_animations.h"

#include <cstring>

int CreateEffectManager() { return 1; }
void DestroyEffectManager() {}
int EffectAnimationManagerExists() { return 0; }
int LoadEffectDefinition(int slot, const char* name) { return 1; }
void UnloadEffectDefinition(int slot) {}
void StartEffectAnimation(int instance, int definition, int x, int y, uint32_t delayMs, int startHeld) {}
void StopEffectAnimation(int instance, int fadeOut, uint32_t fadeMs) {}
int DrawEffectAnimations(const RECT* windowRect, const RECT* choiceBox, const RECT* faceBox) { return 0; }
void ShiftEffectTimers(uint32_t ms) {}
void FreezeEffectAnimations(int frozen) {}
// PLACEHOLDER until the owner stores its state: zeros, any block of the right size, nothing loaded.
void SaveEffectState(uint8_t* out) { std::memset(out, 0, kEffectStateFileSize); }
int CheckEffectState(const uint8_t* in, size_t size) { return in && size == kEffectStateFileSize ? 1 : 0; }
void LoadEffectState(const uint8_t* in) {}
