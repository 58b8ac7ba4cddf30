// Ends the interface when the program is told to end: a SIGTERM or SIGHUP
// (a closed terminal window, a dropped SSH connection) stops it as Ctrl-C
// does. An interrupt (SIGINT) only cancels the run's context, and the
// interface stays up.
#pragma once

#include <thread>

#include "base/context.h"
#include "ui/tk/application.h"

namespace vorn {

class TerminationWatch {
 public:
  // Watches `ctx`, the context the interrupt watcher cancels, until
  // destroyed. `app` must outlive the watch.
  TerminationWatch(const Context& ctx, tk::Application& app);
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

 private:
  Context watching_;  // ends with `ctx`, or when the watch is destroyed
  std::thread thread_;
};

}  // namespace vorn
