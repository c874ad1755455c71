// Game initialisation and shutdown, and the game clock that modal screens and the window stop.
#pragma once

#include <cstdint>

namespace platform {
struct Window;
}

int InitGame(platform::Window* window, const char* startName, int startIsSaveFile);
void ShutdownGame();
void PauseGameClock();
void ResumeGameClock(uint32_t extraMs);
void ShiftRunningTimers(uint32_t intervalMs, uint32_t extraMs);
