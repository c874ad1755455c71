// Effect animations. Not built yet: none is shown.
#pragma once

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
