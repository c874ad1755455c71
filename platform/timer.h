// Periodic timers (the stand-in for the multimedia timer), run by the thread that pumps the window
// events: what they poll (keys, mouse, pads) changes only when events are pumped, so a tick between
// two pumps would read what the last one left, and a thread of their own would only cost wakes.
#pragma once

#include <cstdint>

namespace platform {

struct TimerCaps {
  uint32_t periodMinMs;
  uint32_t periodMaxMs;
};
TimerCaps GetTimerCaps();

using TimerCallback = void (*)(void* context);

// Starts a timer that calls callback(context) every periodMs (at a fixed rate: a late tick does not
// shift the ones after it), from ServicePeriodicTimers. resolutionMs is accepted for the caller's sake.
// Returns the timer id, 0 on failure (period outside the caps, no callback).
uint32_t StartPeriodicTimer(uint32_t periodMs, uint32_t resolutionMs, TimerCallback callback, void* context);

// Stops the timer at once. Must not be called from the timer's own callback. Unknown ids are ignored.
void StopPeriodicTimer(uint32_t id);

// Runs the callback of every timer that is due (PumpEvents calls it after taking the events in).
void ServicePeriodicTimers();

// While the test clock runs, timers never fire on their own: this runs every live timer's callback once,
// on the calling thread, and returns how many ran.
int StepPeriodicTimers();

}  // namespace platform
