// The interface's background tasks: each cloud or location call runs on a
// thread of its own, so the interface thread never waits for the network.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

#include "base/context.h"

namespace vorn {

class Jobs {
 public:
  // Jobs run under a child of `ctx`, so stopAll() can end them without
  // cancelling the run's context.
  explicit Jobs(const Context& ctx);
  ~Jobs();  // stopAll()
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;

  // Interface thread: runs `job` on a new thread with the jobs' context.
  void start(std::function<void(const Context&)> job);

  // Whether a job has not finished yet.
  bool running() const;

  // Cancels every job and waits until all have ended. No thread may
  // outlive the interface: a launch ended this way still rolls back what it
  // made.
  void stopAll();

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  void reapFinished();

  Context ctx_;
  std::list<Job> jobs_;
};

}  // namespace vorn
