// Turns the first SIGINT or SIGTERM into the cancellation of a context.
#pragma once

#include <atomic>
#include <thread>

#include "base/context.h"

namespace vorn {

// While alive, SIGINT and SIGTERM are blocked in every thread started after
// it and consumed by a watcher thread; the first one cancels `context`,
// later ones have no effect. Construct it before starting other threads.
class InterruptWatcher {
 public:
  explicit InterruptWatcher(Context context);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

 private:
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

}  // namespace vorn
