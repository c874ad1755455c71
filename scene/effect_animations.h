// Effect animations. Not built yet: none is shown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry.h"

int CreateEffectManager();
void DestroyEffectManager();
int EffectAnimationManagerExists();
int LoadEffectDefinition(int slot, const char* name);
void UnloadEffectDefinition(int slot);
void StartEffectAnimation(int instance, int definition, int x, int y, uint32_t delayMs, int startHeld);
void StopEffectAnimation(int instance, int fadeOut, uint32_t fadeMs);
int DrawEffectAnimations(const RECT* windowRect, const RECT* choiceBox, const RECT* faceBox);
// Every active instance's start moved on by ms (not while the game clock is paused).
void ShiftEffectTimers(uint32_t ms);
// The manager stands still while the game clock is paused.
void FreezeEffectAnimations(int frozen);

// Slot-file form: Save writes exactly kEffectStateFileSize bytes, Check changes nothing, Load commits.
constexpr size_t kEffectStateFileSize = 947;
void SaveEffectState(uint8_t* out);
int CheckEffectState(const uint8_t* in, size_t size);
void LoadEffectState(const uint8_t* in);
