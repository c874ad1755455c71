// Weather and its occlusion mask. Not built yet: the weather never runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/geometry.h"

void SetWeather(int type, int density, int prefill);
// The weather is on; switching it off.
int IsWeatherRunning();
void SwitchWeatherOff();
int DrawWeatherParticles(int ticks);
// The three spawn times, moved on by d ms while weather is on.
void ShiftWeatherSpawnTimes(uint32_t d);
// The occlusion mask ("<name>.fil").
int LoadWeatherMask(const char* name, const char* archive);
void FreeWeatherMask();
// The full-screen copy of a loaded occlusion mask follows the new background window.
void ScaleWeatherMask(const RECT* window);

// Slot-file form: Save writes exactly kWeatherStateFileSize bytes, Check changes nothing, Load commits.
constexpr size_t kWeatherStateFileSize = 9312;
void SaveWeatherState(uint8_t* out);
int CheckWeatherState(const uint8_t* in, size_t size);
void LoadWeatherState(const uint8_t* in);
