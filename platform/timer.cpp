#include "platform/timer.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/timer_internal.h"

namespace platform {

namespace {

struct Timer {
  uint32_t periodMs = 15;
  TimerCallback callback = nullptr;
  void* context = nullptr;
  std::atomic<bool> stopping{false};
  // A new rhythm asked for by the frame loop (WaitDeadlineOnTick): the next tick, or 0.
  std::atomic<int64_t> anchorNs{0};
  // Changed on every stop and every new rhythm. The thread sleeps on this word itself (a futex)
  // rather than on a condition variable: it wakes some 60 times a second for the whole run, and the
  // plain wait is the cheaper wake-up.
  std::atomic<uint32_t> wakeWord{0};
  // The next tick on the steady clock, in nanoseconds; 0 while the test clock steps the timer.
  std::atomic<int64_t> nextTickNs{0};
  // The word the timer rests on, null while it ticks: a stop bumps it.
  std::atomic<TimerWakeWord*> restingOn{nullptr};
  std::thread thread;
};

// The rest asked for by the callback running on this thread.
struct RestRequest {
  TimerWakeWord* word = nullptr;
  uint32_t seen = 0;
};
thread_local bool t_onTimerThread = false;
thread_local RestRequest t_rest;

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
              std::atomic<uint32_t>::is_always_lock_free);

// The processor the frame loop last waited on, -1 before it first does.
std::atomic<int> g_loopCpu{-1};

// A timer thread keeps to the processor the frame loop sleeps on. The two then wake on one
// processor at one moment (the loop's waits end on the ticks, WaitDeadlineOnTick), which costs
// about half of what two wake-ups of two idle processors cost on a virtual machine.
void FollowLoopCpu(int* followed) {
  const int cpu = g_loopCpu.load(std::memory_order_relaxed);
  if (cpu < 0 || cpu == *followed || *followed == -2 || cpu >= CPU_SETSIZE) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  // Not allowed there (a narrower set of processors than the loop's): the thread stays free.
  *followed = pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0 ? cpu : -2;
}

void Wake(Timer* timer) {
  timer->wakeWord.fetch_add(1, std::memory_order_acq_rel);
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&timer->wakeWord), FUTEX_WAKE | FUTEX_PRIVATE_FLAG,
          INT32_MAX, nullptr, nullptr, 0);
}

std::mutex g_timersMutex;
std::map<uint32_t, std::shared_ptr<Timer>>& Timers() {
  static std::map<uint32_t, std::shared_ptr<Timer>> timers;
  return timers;
}
uint32_t g_nextTimerId = 1;

enum class Woken { Tick, Stop, NewRhythm };

// Sleeps until `deadlineNs` on CLOCK_MONOTONIC (the clock of steady_clock), unless the timer is
// stopped or given a new rhythm first.
Woken SleepUntil(Timer* timer, int64_t deadlineNs) {
  const timespec deadline = ToTimespec(deadlineNs);
  for (;;) {
    const uint32_t seen = timer->wakeWord.load(std::memory_order_acquire);
    if (timer->stopping.load(std::memory_order_acquire)) return Woken::Stop;
    if (timer->anchorNs.load(std::memory_order_acquire) != 0) return Woken::NewRhythm;
    const long r =
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&timer->wakeWord),
                FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, seen, &deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
    if (r == -1 && errno == ETIMEDOUT)
      return timer->stopping.load(std::memory_order_acquire) ? Woken::Stop : Woken::Tick;
  }
}

}  // namespace

// Sleeps on the word while it holds seen; false when the timer was stopped meanwhile.
struct TimerRest {
  static bool Until(Timer* timer, TimerWakeWord* word, uint32_t seen) {
    timer->restingOn.store(word, std::memory_order_seq_cst);
    word->resting_.fetch_add(1, std::memory_order_seq_cst);
    // A bump after resting_ rose changes the value before its wake: the wait below then returns
    // at once. One before it left the value other than seen.
    while (!timer->stopping.load(std::memory_order_seq_cst) &&
           word->value_.load(std::memory_order_seq_cst) == seen)
      syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word->value_), FUTEX_WAIT | FUTEX_PRIVATE_FLAG, seen,
              nullptr, nullptr, 0);
    word->resting_.fetch_sub(1, std::memory_order_seq_cst);
    timer->restingOn.store(nullptr, std::memory_order_seq_cst);
    return !timer->stopping.load(std::memory_order_seq_cst);
  }
  static void Wake(TimerWakeWord* word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word->value_), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, INT32_MAX,
            nullptr, nullptr, 0);
  }
  static bool Resting(const TimerWakeWord* word) {
    return word->resting_.load(std::memory_order_seq_cst) != 0;
  }
};

namespace {

void RunTimer(Timer* timer) {
  t_onTimerThread = true;
  const int64_t period = int64_t(timer->periodMs) * 1000000;
  int64_t next = MonotonicNs() + period;
  // A new rhythm that starts after the tick due: that tick keeps its time, the ones after it move,
  // so that no interval between two ticks is ever longer than the period.
  int64_t moveTo = 0;
  int followed = -1;
  for (;;) {
    if (IsTestClock()) {
      timer->nextTickNs.store(0, std::memory_order_relaxed);
      timer->anchorNs.store(0, std::memory_order_relaxed);
      moveTo = 0;
      // The test steps timers by hand; look again now and then in case the real clock comes back.
      if (SleepUntil(timer, MonotonicNs() + 20000000) == Woken::Stop) break;
      next = MonotonicNs() + period;
      continue;
    }
    timer->nextTickNs.store(moveTo != 0 ? moveTo : next, std::memory_order_relaxed);
    FollowLoopCpu(&followed);
    const Woken woken = SleepUntil(timer, next);
    if (woken == Woken::Stop) break;
    if (woken == Woken::NewRhythm) {
      const int64_t anchor = timer->anchorNs.exchange(0, std::memory_order_acq_rel);
      if (anchor <= next) {
        next = anchor;  // sooner than the tick due: it moves up
        moveTo = 0;
      } else {
        moveTo = anchor;
      }
      continue;
    }
    timer->callback(timer->context);
    if (const RestRequest rest = std::exchange(t_rest, RestRequest{}); rest.word) {
      // Off the loop's rhythm while resting: the loop's waits keep their own deadlines.
      timer->nextTickNs.store(0, std::memory_order_relaxed);
      if (!TimerRest::Until(timer, rest.word, rest.seen)) break;
      next = MonotonicNs();  // the change is read at once
      moveTo = 0;
      continue;
    }
    next = moveTo != 0 ? moveTo : next + period;
    moveTo = 0;
    const int64_t now = MonotonicNs();
    if (next < now) next = now + period;  // far behind (the process was stopped): no burst of ticks
  }
}

}  // namespace

namespace detail {

int64_t WaitDeadlineOnTick(int64_t earliestNs) {
  const int cpu = sched_getcpu();
  if (cpu >= 0) g_loopCpu.store(cpu, std::memory_order_relaxed);
  int64_t best = 0;
  std::lock_guard<std::mutex> lock(g_timersMutex);
  for (const auto& [id, timer] : Timers()) {
    const int64_t next = timer->nextTickNs.load(std::memory_order_relaxed);
    const int64_t period = int64_t(timer->periodMs) * 1000000;
    if (next <= 0 || timer->periodMs > kLoopTickMaxMs) continue;
    int64_t tick = next;
    if (tick < earliestNs) tick += (earliestNs - tick + period - 1) / period * period;
    if (tick - earliestNs > kLoopTickSlackNs) {
      // Out of step with the loop (its first wait, or the first after a long pass): the timer
      // takes the loop's rhythm rather than the loop waiting for the timer's.
      timer->anchorNs.store(earliestNs, std::memory_order_release);
      timer->nextTickNs.store(earliestNs, std::memory_order_relaxed);  // the next wait sees it at once
      Wake(timer.get());
      tick = earliestNs;
    }
    if (best == 0 || tick < best) best = tick;
  }
  return best != 0 ? best : earliestNs;
}

}  // namespace detail

TimerCaps GetTimerCaps() { return TimerCaps{1, 1000000}; }

uint32_t StartPeriodicTimer(uint32_t periodMs, uint32_t resolutionMs, TimerCallback callback, void* context) {
  const TimerCaps caps = GetTimerCaps();
  if (!callback || periodMs < caps.periodMinMs || periodMs > caps.periodMaxMs) return 0;
  try {
    auto timer = std::make_shared<Timer>();
    timer->periodMs = periodMs;
    timer->callback = callback;
    timer->context = context;
    std::lock_guard<std::mutex> lock(g_timersMutex);
    uint32_t id = g_nextTimerId++;
    if (id == 0) id = g_nextTimerId++;
    timer->thread = std::thread(RunTimer, timer.get());
    Timers()[id] = std::move(timer);
    return id;
  } catch (...) {
    return 0;
  }
}

void StopPeriodicTimer(uint32_t id) {
  std::shared_ptr<Timer> timer;
  {
    std::lock_guard<std::mutex> lock(g_timersMutex);
    auto found = Timers().find(id);
    if (found == Timers().end()) return;
    timer = std::move(found->second);
    Timers().erase(found);
  }
  timer->stopping.store(true, std::memory_order_seq_cst);
  Wake(timer.get());
  // A bump rather than a bare wake: a rest that has checked stopping but not yet slept then does
  // not sleep at all.
  if (TimerWakeWord* word = timer->restingOn.load(std::memory_order_seq_cst)) word->Bump();
  if (timer->thread.joinable()) timer->thread.join();
}

void TimerWakeWord::Bump() {
  value_.fetch_add(1, std::memory_order_seq_cst);
  if (TimerRest::Resting(this)) TimerRest::Wake(this);
}

bool IsTimerResting(uint32_t id) {
  std::lock_guard<std::mutex> lock(g_timersMutex);
  const auto found = Timers().find(id);
  return found != Timers().end() && found->second->restingOn.load(std::memory_order_seq_cst) != nullptr;
}

void RestTimerUntilChanged(TimerWakeWord* word, uint32_t seen) {
  if (t_onTimerThread && word) t_rest = RestRequest{word, seen};
}

int StepPeriodicTimers() {
  std::vector<std::shared_ptr<Timer>> live;
  {
    std::lock_guard<std::mutex> lock(g_timersMutex);
    for (auto& [id, timer] : Timers()) live.push_back(timer);
  }
  for (auto& timer : live) timer->callback(timer->context);
  t_rest = RestRequest{};
  return static_cast<int>(live.size());
}

}  // namespace platform
