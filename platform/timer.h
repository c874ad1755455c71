// Periodic timers, each on a thread of its own (the stand-in for the multimedia timer).
#pragma once

#include <cstdint>

namespace platform {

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

// While the test clock runs, timers never fire on their own: this runs every live timer's callback once,
// on the calling thread, and returns how many ran.
int StepPeriodicTimers();

}  // namespace platform
