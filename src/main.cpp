#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/signals.h"
#include "cli/entry.h"

namespace {

// A standard descriptor that was closed would be reused by the next file or
// socket vorn opens, and output meant for the terminal would land there.
// Holding it with a read-only /dev/null makes every write to it fail instead,
// which the entry point then reports.
void holdClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // The lower descriptors are open by now, so open() takes this one.
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDONLY);
  }
}

int run(int argc, char** argv) {
  vorn::Context root;
  vorn::Context cleanup = root.withCancel();
  vorn::Context ctx = root.withCleanup(cleanup);
  vorn::InterruptWatcher watcher(ctx, cleanup);
  // A process may be started with no arguments at all, not even its path.
  if (argc < 1) return vorn::runCommandLine(ctx, "", {});
  return vorn::runCommandLine(ctx, argv[0], std::vector<std::string>(argv + 1, argv + argc));
}

}  // namespace

int main(int argc, char** argv) {
  holdClosedStandardDescriptors();
  // A peer that closes a connection must fail the call, not end the program.
  signal(SIGPIPE, SIG_IGN);
  // Whatever escapes a command (even std::bad_alloc) ends it with a message
  // and status 1, never with an abort.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << std::endl;
  } catch (...) {
    std::cerr << "error: unexpected failure" << std::endl;
  }
  return 1;
}
