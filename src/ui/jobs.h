// The interface's background tasks: each cloud or location call runs on a
// thread of its own, so the interface thread never waits for the network.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

  // Interface thread: runs `job` on a new thread under a context of its
  // own, which it returns: cancelling that ends this job alone.
  Context start(std::function<void(const Context&)> job);

  // Whether a job has not finished yet.
  bool running() const;

  // Cancels every job and waits until all have ended. No thread may
  // outlive the interface: a launch ended this way still rolls back what it
  // made.
  void stopAll();

  // Any thread: keeps a line for the terminal once the interface has left,
  // from a job whose outcome the interface could no longer show.
  void leaveNotice(std::string notice);
  // The lines kept so far, in order.
  std::vector<std::string> notices() const;

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  void reapFinished();

  Context ctx_;
  std::list<Job> jobs_;
  mutable std::mutex noticesMutex_;
  std::vector<std::string> notices_;
};

}  // namespace vorn
