/*
 * Counting semaphores built from a mutex, a condition variable and a count, which handles share
 * through a table of names. Handles own the object by shared_ptr while the table keeps weak_ptrs,
 * so a table entry does not keep a semaphore alive. Creating and closing take the registry lock,
 * waiting and releasing the object's own, so a blocked waiter holds up neither.
 */
#include "platform/semaphore.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace platform {

namespace {

struct SemaphoreObject {
  std::mutex mutex;
  std::condition_variable available;
  int count = 0;
  int maximum = 1;
};

std::mutex g_registryMutex;
std::map<std::string, std::weak_ptr<SemaphoreObject>>& Registry() {
  static std::map<std::string, std::weak_ptr<SemaphoreObject>> registry;
  return registry;
}

}  // namespace

struct Semaphore {
  std::shared_ptr<SemaphoreObject> object;
};

Semaphore* CreateNamedSemaphore(const char* name, int initialCount, int maximumCount) {
  if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount) return nullptr;
  try {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    std::string key = name ? name : "";
    std::shared_ptr<SemaphoreObject> object;
    if (!key.empty()) {
      auto found = Registry().find(key);
      // lock() gives null for an entry whose object has died; a new object then replaces it below.
      if (found != Registry().end()) object = found->second.lock();
    }
    if (!object) {
      object = std::make_shared<SemaphoreObject>();
      object->count = initialCount;
      object->maximum = maximumCount;
      if (!key.empty()) Registry()[key] = object;
    }
    return new Semaphore{std::move(object)};
  } catch (...) {
    return nullptr;
  }
}

void WaitSemaphore(Semaphore* semaphore) {
  if (!semaphore) return;
  SemaphoreObject& s = *semaphore->object;
  std::unique_lock<std::mutex> lock(s.mutex);
  // The count is tested again after each wake-up, since another thread may have taken it first or
  // the wake-up may be spurious.
  s.available.wait(lock, [&] { return s.count > 0; });
  --s.count;
}

bool ReleaseSemaphore(Semaphore* semaphore) {
  if (!semaphore) return false;
  SemaphoreObject& s = *semaphore->object;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.count >= s.maximum) return false;
    ++s.count;
  }
  s.available.notify_one();
  return true;
}

void CloseSemaphore(Semaphore* semaphore) {
  if (!semaphore) return;
  std::lock_guard<std::mutex> lock(g_registryMutex);
  // Deleted before the sweep, so that a last handle's entry is already expired there.
  delete semaphore;
  // Forget names whose semaphore has gone with its last handle.
  for (auto it = Registry().begin(); it != Registry().end();) {
    if (it->second.expired())
      it = Registry().erase(it);
    else
      ++it;
  }
}

}  // namespace platform
