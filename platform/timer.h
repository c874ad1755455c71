// Periodic timers, each on a thread of its own (the stand-in for the multimedia timer).
#pragma once

#include <atomic>
#include <cstdint>

namespace platform {

// A word that a resting timer sleeps on (RestTimerUntilChanged): Bump changes it and wakes the
// timer when one rests on it; with none resting a bump costs one atomic add.
class TimerWakeWord {
 public:
  uint32_t Value() const { return value_.load(std::memory_order_seq_cst); }
  void Bump();

 private:
  friend struct TimerRest;
  std::atomic<uint32_t> value_{0};
  std::atomic<int> resting_{0};
};

struct TimerCaps {
  uint32_t periodMinMs;
  uint32_t periodMaxMs;
};
TimerCaps GetTimerCaps();

using TimerCallback = void (*)(void* context);

// Starts a timer that calls callback(context) on its own thread every periodMs (at a fixed rate: a late
// tick does not shift the ones after it; a timer of the frame loop's rhythm is moved onto the loop's
// when the two are out of step, and then a tick comes sooner, never later; see WaitForEvents). resolutionMs
// is accepted for the caller's sake; the thread wakes as precisely as the system allows. Returns the timer
// id, 0 on failure (period outside the caps, no callback, no thread).
uint32_t StartPeriodicTimer(uint32_t periodMs, uint32_t resolutionMs, TimerCallback callback, void* context);

// Stops the timer at once: a waiting thread wakes and ends; a running callback is waited for.
// Must not be called from the timer's own callback. Unknown ids are ignored.
void StopPeriodicTimer(uint32_t id);

// Called from a timer's callback: after this tick the timer rests, with no wake-ups, until word's
// value is no longer seen (or the timer is stopped); it then ticks at once and goes on in its
// period. A value bumped since seen was read ends the rest at once. Ignored outside a timer's own
// thread (the test clock's steps).
void RestTimerUntilChanged(TimerWakeWord* word, uint32_t seen);

// Whether the timer rests now (a test hook).
bool IsTimerResting(uint32_t id);

// While the test clock runs, timers never fire on their own: this runs every live timer's callback once,
// on the calling thread, and returns how many ran.
int StepPeriodicTimers();

}  // namespace platform
