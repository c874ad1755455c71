#include "platform/timer.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace platform {

namespace {

struct Timer {
  uint32_t periodMs = 15;
  TimerCallback callback = nullptr;
  void* context = nullptr;
  uint32_t nextMs = 0;  // when the next tick is due
};

std::mutex g_timersMutex;
std::map<uint32_t, std::shared_ptr<Timer>>& Timers() {
  static std::map<uint32_t, std::shared_ptr<Timer>> timers;
  return timers;
}
uint32_t g_nextTimerId = 1;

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
    timer->nextMs = NowMs() + periodMs;
    std::lock_guard<std::mutex> lock(g_timersMutex);
    uint32_t id = g_nextTimerId++;
    if (id == 0) id = g_nextTimerId++;
    Timers()[id] = std::move(timer);
    return id;
  } catch (...) {
    return 0;
  }
}

void StopPeriodicTimer(uint32_t id) {
  std::lock_guard<std::mutex> lock(g_timersMutex);
  Timers().erase(id);
}

void ServicePeriodicTimers() {
  if (IsTestClock()) return;
  std::vector<std::shared_ptr<Timer>> due;
  const uint32_t now = NowMs();
  {
    std::lock_guard<std::mutex> lock(g_timersMutex);
    for (auto& [id, timer] : Timers()) {
      if (int32_t(now - timer->nextMs) < 0) continue;
      timer->nextMs += timer->periodMs;
      // Far behind (a long pass, the process stopped): one tick, no burst.
      if (int32_t(now - timer->nextMs) >= 0) timer->nextMs = now + timer->periodMs;
      due.push_back(timer);
    }
  }
  for (auto& timer : due) timer->callback(timer->context);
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
