#include "scene/weather.h"

#include <cstring>

void SetWeather(int type, int density, int prefill) {}
int IsWeatherRunning() { return 0; }
void SwitchWeatherOff() {}
int DrawWeatherParticles(int ticks) { return 0; }
void ShiftWeatherSpawnTimes(uint32_t d) {}
int LoadWeatherMask(const char* name, const char* archive) { return 1; }
void FreeWeatherMask() {}
void ScaleWeatherMask(const RECT* window) {}
// PLACEHOLDER until the owner stores its state: zeros, any block of the right size, nothing loaded.
void SaveWeatherState(uint8_t* out) { std::memset(out, 0, kWeatherStateFileSize); }
int CheckWeatherState(const uint8_t* in, size_t size) { return in && size == kWeatherStateFileSize ? 1 : 0; }
void LoadWeatherState(const uint8_t* in) {}
