#include <signal.h>

#include <string>
#include <vector>

#include "base/context.h"
#include "base/signals.h"
#include "cli/entry.h"

int main(int argc, char** argv) {
  // A peer that closes a connection must fail the call, not end the program.
  signal(SIGPIPE, SIG_IGN);
  vorn::Context root;
  vorn::Context ctx = root.withCancel();
  int status;
  {
    vorn::InterruptWatcher watcher(ctx);
    status = vorn::runCommandLine(ctx, std::vector<std::string>(argv + 1, argv + argc));
  }
  return status;
}
