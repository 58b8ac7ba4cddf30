// Turns interrupt signals (SIGINT, SIGTERM, SIGHUP) into the cancellation
// of contexts.
#pragma once

#include <atomic>
#include <thread>

#include "base/context.h"

namespace vorn {

// While alive, SIGINT, SIGTERM and SIGHUP are blocked in every thread
// started after it and consumed by a watcher thread. The first one cancels
// `run`; the second cancels `cleanup`, under which the run's rollbacks
// work, so a user who asks twice is not kept waiting for them. Later ones
// have no effect. Construct it before starting other threads.
class InterruptWatcher {
 public:
  InterruptWatcher(Context run, Context cleanup);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

 private:
  std::atomic<bool> stopping_{false};
  std::thread watcher_;
};

// The first interrupt signal a watcher consumed, 0 while there was none.
// Signals are process-wide, so is this record: it lets the interface tell a
// request to end (SIGTERM, SIGHUP) from an interrupt (SIGINT).
int interruptSignal();

}  // namespace vorn
