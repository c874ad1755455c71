#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/semaphore.h"
#include "platform/timer.h"
#include "platform/timer_internal.h"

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

void NoteCpu(void* context) { static_cast<std::atomic<int>*>(context)->store(sched_getcpu()); }

// The processor of the last tick and the moment of the last tick.
struct Ticks {
  std::atomic<int> cpu{-1};
  std::atomic<int64_t> lastNs{0};
};
void NoteTick(void* context) {
  Ticks* t = static_cast<Ticks*>(context);
  t->cpu.store(sched_getcpu());
  t->lastNs.store(platform::MonotonicNs());
}

void KeepTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof set, &set), 0);
}

TEST(PeriodicTimer, TheFrameLoopsWaitsEndOnItsTicksAndItsThreadKeepsToTheLoopsProcessor) {
  constexpr int64_t kPeriod = 15 * 1000000;
  const int64_t alone = platform::MonotonicNs() + 5000000;
  EXPECT_EQ(platform::detail::WaitDeadlineOnTick(alone), alone);  // no timer: the wait as asked
  std::atomic<int> slowCpu{-1};
  const uint32_t slow = platform::StartPeriodicTimer(40, 2, NoteCpu, &slowCpu);
  ASSERT_NE(slow, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(platform::detail::WaitDeadlineOnTick(alone + kPeriod),
            alone + kPeriod);  // not of the loop's rhythm

  Ticks ticks;
  std::atomic<int>& cpu = ticks.cpu;
  const uint32_t id = platform::StartPeriodicTimer(15, 2, NoteTick, &ticks);
  ASSERT_NE(id, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  // In step (or put in step by this first wait), two periods on so that the timer's own next tick
  // stays before every case.
  const int64_t first = platform::MonotonicNs() + 2 * kPeriod;
  const int64_t tick = platform::detail::WaitDeadlineOnTick(first);
  EXPECT_GE(tick, first);
  EXPECT_LE(tick, first + platform::detail::kLoopTickSlackNs);
  struct Case {
    int64_t earliest, expected;
  };
  const Case inStep[] = {
      {tick, tick},
      {tick - 1000000, tick},
      {tick + kPeriod, tick + kPeriod},
      {tick + 2 * kPeriod - platform::detail::kLoopTickSlackNs, tick + 2 * kPeriod},
  };
  for (const Case& c : inStep)
    EXPECT_EQ(platform::detail::WaitDeadlineOnTick(c.earliest), c.expected) << c.earliest - tick;
  // Out of step: the wait ends when asked, and the timer's ticks move there; the tick due before
  // keeps its time (no interval between ticks grows longer than the period).
  const int64_t moved = tick + 3 * kPeriod + 5000000;
  const int64_t asked = platform::MonotonicNs();
  EXPECT_EQ(platform::detail::WaitDeadlineOnTick(moved), moved);
  for (int waited = 0; ticks.lastNs.load() < asked && waited < 2000; waited += 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_LT(ticks.lastNs.load(), moved);
  std::this_thread::sleep_until(
      std::chrono::steady_clock::time_point(std::chrono::nanoseconds(moved + kPeriod)));
  const int64_t later = moved + 3 * kPeriod;
  EXPECT_EQ(platform::detail::WaitDeadlineOnTick(later - 1000000), later);

  // The timer's thread moves to the processor of the thread that waits, and again when it moves.
  cpu_set_t allowed;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  for (size_t i = cpus.size() >= 2 ? cpus.size() - 2 : 0; i < cpus.size(); ++i) {
    KeepTo(cpus[i]);
    platform::detail::WaitDeadlineOnTick(platform::MonotonicNs());
    for (int waited = 0; cpu.load() != cpus[i] && waited < 2000; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(cpu.load(), cpus[i]);
  }
  EXPECT_NE(slowCpu.load(), -1);
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed), 0);
  platform::StopPeriodicTimer(id);
  platform::StopPeriodicTimer(slow);
}

// What a resting timer's callback asks: rest on the word unless it changed since seen was read.
struct Resting {
  platform::TimerWakeWord word;
  std::atomic<int> ticks{0};
  std::atomic<bool> bumpFirst{false};  // the word changes between reading seen and the rest
};
void TickAndRest(void* context) {
  Resting* r = static_cast<Resting*>(context);
  r->ticks.fetch_add(1);
  const uint32_t seen = r->word.Value();
  if (r->bumpFirst.load()) r->word.Bump();
  platform::RestTimerUntilChanged(&r->word, seen);
}

// Waits (up to 2 s) until done() holds.
template <typename Done>
bool WaitFor(Done done) {
  for (int waited = 0; !done() && waited < 2000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

TEST(PeriodicTimer, RestsUntilItsWordChangesAndAStopEndsTheRest) {
  // A change between reading the word and the rest: no rest at all.
  Resting stale;
  stale.bumpFirst = true;
  const uint32_t busy = platform::StartPeriodicTimer(5, 1, TickAndRest, &stale);
  ASSERT_NE(busy, 0u);
  EXPECT_TRUE(WaitFor([&] { return stale.ticks.load() >= 3; }));
  platform::StopPeriodicTimer(busy);

  Resting r;
  const uint32_t id = platform::StartPeriodicTimer(5, 1, TickAndRest, &r);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitFor([&] { return platform::IsTimerResting(id); }));
  const int rested = r.ticks.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(r.ticks.load(), rested) << "ticks while resting";
  // The rest ends the timer's part in the loop's rhythm: the loop waits to its own deadline.
  const int64_t soon = platform::MonotonicNs() + 1000000;
  EXPECT_EQ(platform::detail::WaitDeadlineOnTick(soon), soon);
  r.word.Bump();
  EXPECT_TRUE(WaitFor([&] { return r.ticks.load() == rested + 1 && platform::IsTimerResting(id); }));
  platform::StopPeriodicTimer(id);  // hangs if a stop does not end a rest
  EXPECT_FALSE(platform::IsTimerResting(id));
  // Outside a timer's thread the call is ignored.
  platform::RestTimerUntilChanged(&r.word, r.word.Value());
  EXPECT_EQ(platform::StepPeriodicTimers(), 0);
}

}  // namespace
