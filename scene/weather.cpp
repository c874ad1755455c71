#include "scene/weather.h"

void SetWeather(int type, int density, int prefill) {}
int IsWeatherRunning() { return 0; }
void SwitchWeatherOff() {}
int DrawWeatherParticles(int ticks) { return 0; }
void ShiftWeatherSpawnTimes(uint32_t d) {}
int LoadWeatherMask(const char* name, const char* archive) { return 1; }
void FreeWeatherMask() {}
void ScaleWeatherMask(const RECT* window) {}
