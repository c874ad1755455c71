#include "platform/timer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace platform {

namespace {

struct Timer {
  uint32_t periodMs = 15;
  TimerCallback callback = nullptr;
  void* context = nullptr;
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;
};

std::mutex g_timersMutex;
std::map<uint32_t, std::shared_ptr<Timer>>& Timers() {
  static std::map<uint32_t, std::shared_ptr<Timer>> timers;
  return timers;
}
uint32_t g_nextTimerId = 1;

void RunTimer(Timer* timer) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::milliseconds(timer->periodMs);
  auto next = Clock::now() + period;
  std::unique_lock<std::mutex> lock(timer->mutex);
  while (!timer->stopping) {
    if (IsTestClock()) {
      // The test steps timers by hand; look again now and then in case the real clock comes back.
      timer->wake.wait_for(lock, std::chrono::milliseconds(20));
      next = Clock::now() + period;
      continue;
    }
    if (timer->wake.wait_until(lock, next, [&] { return timer->stopping; })) break;
    lock.unlock();
    timer->callback(timer->context);
    lock.lock();
    next += period;
    const auto now = Clock::now();
    if (next < now) next = now + period;  // far behind (the process was stopped): no burst of ticks
  }
}

}  // namespace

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
  {
    std::lock_guard<std::mutex> lock(timer->mutex);
    timer->stopping = true;
  }
  timer->wake.notify_all();
  if (timer->thread.joinable()) timer->thread.join();
}

int StepPeriodicTimers() {
  std::vector<std::shared_ptr<Timer>> live;
  {
    std::lock_guard<std::mutex> lock(g_timersMutex);
    for (auto& [id, timer] : Timers()) live.push_back(timer);
  }
  for (auto& timer : live) timer->callback(timer->context);
  return static_cast<int>(live.size());
}

}  // namespace platform
