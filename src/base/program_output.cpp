#include "base/program_output.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include "base/spawn.h"

extern char** environ;

namespace vorn {

namespace {

// The child's ID, or -1 when it could not be started.
pid_t start(const std::vector<std::string>& argv, int outWrite) {
  SpawnSetup setup;
  setup.redirect(outWrite, 1);
  setup.discard(2);
  std::vector<std::string> copies = argv;
  std::vector<char*> args;
  for (auto& arg : copies) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  return setup.start(pid, args[0], true, args.data(), environ) == 0 ? pid : -1;
}

// Reads `fd` to its end into `out`; false when the bounds were passed first.
bool readBounded(int fd, const OutputBounds& bounds, std::string& out) {
  auto deadline = std::chrono::steady_clock::now() + bounds.timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    int n = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) return false;
    if (n <= 0) continue;
    char buffer[4096];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    out.append(buffer, static_cast<std::size_t>(got));
    if (out.size() > bounds.maxBytes) return false;
  }
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

std::optional<std::string> programOutput(const std::vector<std::string>& argv,
                                         OutputBounds bounds) {
  if (argv.empty()) return std::nullopt;
  int pipe[2];
  if (!makeCloexecPipe(pipe)) return std::nullopt;
  pid_t pid = start(argv, pipe[1]);
  ::close(pipe[1]);
  if (pid < 0) {
    ::close(pipe[0]);
    return std::nullopt;
  }
  std::string out;
  bool complete = readBounded(pipe[0], bounds, out);
  if (!complete) ::kill(pid, SIGKILL);
  ::close(pipe[0]);
  int status = waitFor(pid);
  if (!complete || status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return out;
}

}  // namespace vorn
