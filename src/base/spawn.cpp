#include "base/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <initializer_list>

namespace vorn {

bool makeCloexecPipe(int fds[2]) {
#ifdef __linux__
  return ::pipe2(fds, O_CLOEXEC) == 0;
#else
  if (::pipe(fds) != 0) return false;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return true;
#endif
}

SpawnSetup::SpawnSetup() {
  posix_spawnattr_init(&attributes_);
  posix_spawn_file_actions_init(&actions_);
  sigset_t none, reset;
  sigemptyset(&none);
  sigemptyset(&reset);
  for (int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&reset, signal);
  posix_spawnattr_setsigmask(&attributes_, &none);
  posix_spawnattr_setsigdefault(&attributes_, &reset);
  posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
}

SpawnSetup::~SpawnSetup() {
  posix_spawn_file_actions_destroy(&actions_);
  posix_spawnattr_destroy(&attributes_);
}

void SpawnSetup::ownProcessGroup() {
  posix_spawnattr_setpgroup(&attributes_, 0);
  flags_ |= POSIX_SPAWN_SETPGROUP;
}

void SpawnSetup::redirect(int fd, int target) {
  posix_spawn_file_actions_adddup2(&actions_, fd, target);
}

void SpawnSetup::discard(int target) {
  posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", O_WRONLY, 0);
}

int SpawnSetup::start(pid_t& pid, const char* file, bool search, char* const argv[],
                      char* const envp[]) {
  posix_spawnattr_setflags(&attributes_, flags_);
  auto spawn = search ? posix_spawnp : posix_spawn;
  return spawn(&pid, file, &actions_, &attributes_, argv, envp);
}

}  // namespace vorn
