// The 32-bit millisecond clock (wraps like timeGetTime: compare times by unsigned difference),
// sleeping, and a test clock that advances only when told to.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

uint32_t NowMs();
void SleepMs(uint32_t ms);

// The system's monotonic clock (CLOCK_MONOTONIC, the one steady_clock reads) in nanoseconds, never
// the test clock; and a count of nanoseconds (a moment of it, or a span) as the system's timespec.
int64_t MonotonicNs();
timespec ToTimespec(int64_t ns);

// Test clock: while on, NowMs returns the test time and SleepMs advances it instead of sleeping.
void UseTestClock(bool on, uint32_t startMs = 0);
bool IsTestClock();
void AdvanceTestClock(uint32_t ms);
void SetTestClock(uint32_t ms);

}  // namespace platform
