#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/semaphore.h"
#include "platform/timer.h"

namespace {

TEST(NamedSemaphore, OpensTheSameObjectAndKeepsItsMaximum) {
  EXPECT_EQ(platform::CreateNamedSemaphore("bad", 2, 1), nullptr);
  platform::Semaphore* a = platform::CreateNamedSemaphore("test_sem", 1, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(platform::ReleaseSemaphore(a));  // already at its maximum
  platform::WaitSemaphore(a);
  platform::Semaphore* b = platform::CreateNamedSemaphore("test_sem", 1, 1);  // opens the same one
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(platform::ReleaseSemaphore(b));
  EXPECT_FALSE(platform::ReleaseSemaphore(a));
  platform::CloseSemaphore(a);
  platform::CloseSemaphore(b);
  // Gone with its last handle: a new one starts from its own counts.
  platform::Semaphore* c = platform::CreateNamedSemaphore("test_sem", 0, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(platform::ReleaseSemaphore(c));
  platform::CloseSemaphore(c);
}

void Count(void* context) { static_cast<std::atomic<int>*>(context)->fetch_add(1); }

TEST(PeriodicTimer, StepsByHandUnderTheTestClockAndStopsAtOnce) {
  std::atomic<int> ticks{0};
  EXPECT_EQ(platform::StartPeriodicTimer(0, 1, Count, &ticks), 0u);
  EXPECT_EQ(platform::StartPeriodicTimer(15, 1, nullptr, nullptr), 0u);
  platform::UseTestClock(true, 0);
  const uint32_t id = platform::StartPeriodicTimer(15, 2, Count, &ticks);
  ASSERT_NE(id, 0u);
  platform::SleepMs(1000);  // test time passes, the timer does not fire on its own
  EXPECT_EQ(ticks.load(), 0);
  EXPECT_EQ(platform::StepPeriodicTimers(), 1);
  EXPECT_EQ(ticks.load(), 1);
  platform::StopPeriodicTimer(id);
  EXPECT_EQ(platform::StepPeriodicTimers(), 0);
  platform::UseTestClock(false);
  // A stop wakes a thread that would otherwise sleep for a long period (the test would hang).
  const uint32_t slow = platform::StartPeriodicTimer(1000000, 2, Count, &ticks);
  ASSERT_NE(slow, 0u);
  platform::StopPeriodicTimer(slow);
  EXPECT_EQ(ticks.load(), 1);
  platform::StopPeriodicTimer(slow);  // unknown by now: ignored
}

}  // namespace
