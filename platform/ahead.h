// Work a first use would otherwise wait for (opening a library), started once on a helper thread
// and joined at exit. A second Start does nothing; without a thread the first use does the work.
#pragma once

#include <mutex>
#include <thread>
#include <utility>

namespace platform {

class AheadOnce {
 public:
  template <typename F>
  void Start(F&& work) {
    std::lock_guard<std::mutex> hold(lock_);
    if (thread_.joinable()) return;
    try {
      thread_ = std::thread(std::forward<F>(work));
    } catch (...) {
    }
  }
  ~AheadOnce() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex lock_;
  std::thread thread_;
};

}  // namespace platform
