// The frame timers: play time, the script timer, the click wait, the auto-mode wait and the key
// latch expiry, stepped once per frame before the interpreter pass.
#pragma once

#include <cstdint>

struct PlayTime {
  uint32_t totalMs;  // the installation's total (system save)
  uint32_t runMs;    // the current run (slot files); cleared by the clear-all variable instruction
};

struct ScriptTimer {
  uint32_t waiting;  // the script waits for the timer; the interpreter holds while it is set
  uint32_t running;
  uint32_t expired;
  uint32_t startMs;
  uint32_t endMs;
};

struct ClickWait {
  uint32_t waiting;
  uint32_t startMs;
  uint32_t timeoutMs;  // 0: no time-out
};

struct AutoMode {
  uint32_t on;
  uint32_t waitStarted;
  int32_t messageLength;
  uint32_t waitStartMs;
};

constexpr int kAutoSpeedLevels = 12;  // index 0 unused, 1..11

extern PlayTime g_playTime;
extern ScriptTimer g_scriptTimer;
extern ClickWait g_clickWait;
extern AutoMode g_autoMode;
extern const uint32_t g_autoDelayPerByte[kAutoSpeedLevels];
extern int32_t g_clickWaitCell;
extern uint32_t g_clickWaitIconStepMs;
extern int32_t g_voiceWasPlaying;

// Milliseconds per message byte at the current auto-mode level.
uint32_t GetAutoDelayPerByte();

void UpdateFrameTimers(uint32_t elapsedMs, uint32_t nowMs);
