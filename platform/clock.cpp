/*
 * Serves the time from the steady clock or from a settable test value; one flag picks the source
 * for NowMs and SleepMs, while MonotonicNs ignores it.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {
std::atomic<bool> g_testClockOn{false};
std::atomic<uint32_t> g_testClockMs{0};

uint32_t RealNowMs() {
  using namespace std::chrono;
  // The cast keeps the low 32 bits, so the count wraps after about 49.7 days.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

int64_t MonotonicNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

timespec ToTimespec(int64_t ns) { return timespec{time_t(ns / 1000000000), long(ns % 1000000000)}; }

uint32_t NowMs() { return g_testClockOn ? g_testClockMs.load() : RealNowMs(); }

void SleepMs(uint32_t ms) {
  if (g_testClockOn) {
    g_testClockMs += ms;
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void UseTestClock(bool on, uint32_t startMs) {
  // Set before the flag, so a thread that sees it on reads startMs.
  g_testClockMs = startMs;
  g_testClockOn = on;
}

bool IsTestClock() { return g_testClockOn; }
void AdvanceTestClock(uint32_t ms) { g_testClockMs += ms; }
void SetTestClock(uint32_t ms) { g_testClockMs = ms; }

}  // namespace platform
