#include "cloud/aws/shell_command.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "base/spawn.h"

namespace vorn::aws {

namespace {

constexpr std::size_t outputLimit = 4 << 20;
// How often the wait looks at the context, which cannot wake a poll.
constexpr int pollSliceMillis = 50;
// How long output may still arrive after the shell exited: a background child
// that keeps the pipes open must not hold up credentials already printed.
constexpr auto drainGrace = std::chrono::milliseconds(250);
// How long the command's processes get to end after SIGTERM before SIGKILL.
constexpr auto termGrace = std::chrono::milliseconds(500);

Error systemError(const char* what) { return errorf("{}: {}", what, std::strerror(errno)); }

void makePipe(int fds[2]) {
  if (!makeCloexecPipe(fds)) throw systemError("create pipe");
}

// Starts /bin/sh -c `command` with `env` as its whole environment, its
// output and errors into the two pipes, in a process group of its own so
// that whatever the command starts can be ended with it.
pid_t spawnShell(const std::string& command, const Environment& env, int outWrite, int errWrite) {
  SpawnSetup setup;
  setup.ownProcessGroup();
  setup.redirect(outWrite, 1);
  setup.redirect(errWrite, 2);
  std::vector<std::string> entries;
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string shell = "/bin/sh", flag = "-c", script = command;
  char* argv[] = {shell.data(), flag.data(), script.data(), nullptr};
  pid_t pid = 0;
  int rc = setup.start(pid, "/bin/sh", false, argv, envp.data());
  if (rc != 0) throw errorf("start /bin/sh: {}", std::strerror(rc));
  return pid;
}

// The shell, leader of the process group that holds everything it started.
// The group outlives a reaped leader while any member is left, so its ID
// stays ours to signal.
class ShellGroup {
 public:
  explicit ShellGroup(pid_t leader) : leader_(leader) {}

  // Reaps the shell if it has exited; never blocks.
  bool exited() {
    if (!status_) {
      int status = 0;
      if (::waitpid(leader_, &status, WNOHANG) == leader_) status_ = status;
    }
    return status_.has_value();
  }

  // The shell's exit status, waiting for it.
  int exitStatus() {
    while (!status_) {
      int status = 0;
      pid_t got = ::waitpid(leader_, &status, 0);
      if (got == leader_) status_ = status;
      if (got < 0 && errno != EINTR) status_ = 0;
    }
    if (WIFSIGNALED(*status_)) return 128 + WTERMSIG(*status_);
    return WEXITSTATUS(*status_);
  }

  // SIGTERM to every process of the group (woken if stopped), SIGKILL to
  // those still there after a short grace.
  void end() {
    ::kill(-leader_, SIGTERM);
    ::kill(-leader_, SIGCONT);
    auto until = std::chrono::steady_clock::now() + termGrace;
    while (std::chrono::steady_clock::now() < until) {
      if (exited() && ::kill(-leader_, 0) != 0 && errno == ESRCH) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-leader_, SIGKILL);
  }

 private:
  pid_t leader_;
  std::optional<int> status_;
};

// Drains both pipes until the shell has exited and closed them, or shortly
// after it exited; returns the reason to stop early, if any.
std::optional<Error> collect(const Context& ctx, Context::Clock::time_point deadline,
                             std::chrono::milliseconds timeout, ShellGroup& shell, int outRead,
                             int errRead, CommandResult& result) {
  pollfd fds[2] = {{outRead, POLLIN, 0}, {errRead, POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open = 2;
  std::optional<Context::Clock::time_point> drainUntil;
  for (;;) {
    if (auto err = ctx.err()) return err;
    auto now = Context::Clock::now();
    if (now >= deadline) return errorf("timed out after {}", formatDuration(timeout));
    if (shell.exited()) {
      if (open == 0 || (drainUntil && now >= *drainUntil)) return std::nullopt;
      if (!drainUntil) drainUntil = now + drainGrace;
    }
    // With both pipes closed this only waits out the slice.
    int ready = ::poll(fds, 2, pollSliceMillis);
    if (ready < 0 && errno != EINTR) return systemError("wait for command");
    for (int i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].revents == 0) continue;
      char buffer[8192];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        if (sinks[i]->size() > outputLimit)
          return errorf("printed more than {} bytes", outputLimit);
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

CommandResult runShellCommand(const Context& ctx, const std::string& command,
                              const Environment& env, std::chrono::milliseconds timeout) {
  ctx.throwIfDone();
  auto deadline = Context::Clock::now() + timeout;
  int out[2], err[2];
  makePipe(out);
  try {
    makePipe(err);
  } catch (...) {
    ::close(out[0]);
    ::close(out[1]);
    throw;
  }
  pid_t pid = -1;
  try {
    pid = spawnShell(command, env, out[1], err[1]);
  } catch (...) {
    for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    throw;
  }
  ::close(out[1]);
  ::close(err[1]);
  CommandResult result;
  ShellGroup shell(pid);
  auto stop = collect(ctx, deadline, timeout, shell, out[0], err[0], result);
  ::close(out[0]);
  ::close(err[0]);
  if (stop) shell.end();
  result.exitStatus = shell.exitStatus();
  if (stop) throw *stop;
  return result;
}

}  // namespace vorn::aws
