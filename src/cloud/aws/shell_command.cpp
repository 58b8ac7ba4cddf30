#include "cloud/aws/shell_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/duration.h"
#include "base/error.h"

namespace vorn::aws {

namespace {

constexpr std::size_t outputLimit = 4 << 20;
// How often the wait looks at the context, which cannot wake a poll.
constexpr int pollSliceMillis = 50;

Error systemError(const char* what) { return errorf("{}: {}", what, std::strerror(errno)); }

// A pipe whose ends are closed in every child that does not dup2 them.
void makePipe(int fds[2]) {
#ifdef __linux__
  if (::pipe2(fds, O_CLOEXEC) != 0) throw systemError("create pipe");
#else
  if (::pipe(fds) != 0) throw systemError("create pipe");
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#endif
}

// Owns the spawn attributes and file actions for one child.
class SpawnSetup {
 public:
  SpawnSetup(int outWrite, int errWrite) {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    for (int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&reset, signal);
    posix_spawnattr_setsigmask(&attributes_, &none);
    posix_spawnattr_setsigdefault(&attributes_, &reset);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions_, outWrite, 1);
    posix_spawn_file_actions_adddup2(&actions_, errWrite, 2);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  pid_t spawn(const std::string& command, const Environment& env) {
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string shell = "/bin/sh", flag = "-c", script = command;
    char* argv[] = {shell.data(), flag.data(), script.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawn(&pid, "/bin/sh", &actions_, &attributes_, argv, envp.data());
    if (rc != 0) throw errorf("start /bin/sh: {}", std::strerror(rc));
    return pid;
  }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

int waitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// Drains both pipes until the child closes them; returns the reason to stop
// early, if any.
std::optional<Error> collect(const Context& ctx, Context::Clock::time_point deadline,
                             std::chrono::milliseconds timeout, int outRead, int errRead,
                             CommandResult& result) {
  pollfd fds[2] = {{outRead, POLLIN, 0}, {errRead, POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open = 2;
  while (open > 0) {
    if (auto err = ctx.err()) return err;
    if (Context::Clock::now() >= deadline)
      return errorf("timed out after {}", formatDuration(timeout));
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
  return std::nullopt;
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
    pid = SpawnSetup(out[1], err[1]).spawn(command, env);
  } catch (...) {
    for (int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    throw;
  }
  ::close(out[1]);
  ::close(err[1]);
  CommandResult result;
  auto stop = collect(ctx, deadline, timeout, out[0], err[0], result);
  ::close(out[0]);
  ::close(err[0]);
  if (stop) ::kill(pid, SIGKILL);
  result.exitStatus = waitForExit(pid);
  if (stop) throw *stop;
  return result;
}

}  // namespace vorn::aws
