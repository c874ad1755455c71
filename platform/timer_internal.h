// What the frame loop's wait (window.cpp) asks of the periodic timers (timer.cpp).
#pragma once

#include <cstdint>

namespace platform {
namespace detail {

// Timers of at most this period set the rhythm the frame loop's waits keep to.
constexpr uint32_t kLoopTickMaxMs = 16;
// How much later than asked a wait may end to keep to a tick; a timer further out of step takes
// the wait's moment as its next tick instead (the loop's first wait, or the first after a long pass).
constexpr int64_t kLoopTickSlackNs = 1500000;

// The moment, on the steady clock in nanoseconds, a wait of the frame loop that may end no sooner
// than earliestNs ends: the first tick at or after it of a running timer of at most
// kLoopTickMaxMs when that is within kLoopTickSlackNs, else earliestNs itself, from which the
// ticks of the timers out of step then go on (a tick due before it keeps its time, so no interval
// between two ticks grows longer than the period). The loop's passes and the ticks fall together,
// and the timers' threads keep to the processor of the calling thread.
int64_t WaitDeadlineOnTick(int64_t earliestNs);

}  // namespace detail
}  // namespace platform
