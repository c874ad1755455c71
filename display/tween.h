// TweenTimer: the millisecond counter behind every timed fade, move, zoom and glide.
#pragma once

#include <cstdint>

// 28 bytes; embedded in records that the saves store, so the layout is fixed.
struct TweenTimer {
  int32_t repeat;         // 0 once, -1 forever, n > 0: n more passes, then once
  int32_t active;         // set by the owner to start; cleared when a run-once pass completes
  uint32_t elapsed;       // ms run in the current pass
  uint32_t duration;      // ms of one pass
  int32_t started;        // 1 once the start delay has run out
  uint32_t delay;         // start delay still to wait
  uint32_t delayElapsed;  // ms of the delay waited so far
};
static_assert(sizeof(TweenTimer) == 28, "TweenTimer is stored in save records");

constexpr int kTweenTimerFileSize = 28;

void AdvanceTween(TweenTimer* timer, uint32_t ms);
// elapsed / duration while active, else 0.0. A zero-length pass reads as complete (1.0).
double GetTweenProgress(const TweenTimer* timer);

// Little-endian form of the 28 bytes, for the records that embed a timer.
void WriteTweenTimer(uint8_t* out, const TweenTimer& timer);
void ReadTweenTimer(const uint8_t* in, TweenTimer* timer);
