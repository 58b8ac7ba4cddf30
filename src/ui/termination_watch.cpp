#include "ui/termination_watch.h"

#include <csignal>

#include "base/signals.h"

namespace vorn {

TerminationWatch::TerminationWatch(const Context& ctx, tk::Application& app)
    : watching_(ctx.withCancel()) {
  thread_ = std::thread([ctx, watching = watching_, &app] {
    try {
      while (true) watching.sleepFor(std::chrono::hours(1));
    } catch (const Error&) {
      // The context ended: by a signal, or by the destructor.
    }
    int signal = interruptSignal();
    if (ctx.done() && (signal == SIGTERM || signal == SIGHUP)) app.stop();
  });
}

TerminationWatch::~TerminationWatch() {
  watching_.cancel();
  thread_.join();
}

}  // namespace vorn
