// Named counting semaphores, visible within this process (the stand-in for the Win32 named semaphore).
#pragma once

namespace platform {

struct Semaphore;

// Creates the semaphore of that name with the given counts, or opens it when one of that name already
// exists in this process (its counts then stay as they are). Null when the counts make no sense
// (maximum < 1, initial outside 0..maximum) or on failure.
Semaphore* CreateNamedSemaphore(const char* name, int initialCount, int maximumCount);

// Waits without a time limit until the count is above 0, then takes one.
void WaitSemaphore(Semaphore* semaphore);

// Gives one back. False (and nothing changes) when that would raise the count above its maximum.
bool ReleaseSemaphore(Semaphore* semaphore);

// Closes this handle; the semaphore itself goes with its last handle.
void CloseSemaphore(Semaphore* semaphore);

}  // namespace platform
