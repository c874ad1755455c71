// The 32-bit millisecond clock (wraps like timeGetTime: compare times by unsigned difference),
// sleeping, and a test clock that advances only when told to.
#pragma once

#include <cstdint>

namespace platform {

uint32_t NowMs();
void SleepMs(uint32_t ms);

// Test clock: while on, NowMs returns the test time and SleepMs advances it instead of sleeping.
void UseTestClock(bool on, uint32_t startMs = 0);
bool IsTestClock();
void AdvanceTestClock(uint32_t ms);
void SetTestClock(uint32_t ms);

}  // namespace platform
