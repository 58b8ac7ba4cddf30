// Starting a child process with posix_spawn, clean of what the entry point
// set up for itself: SIGPIPE ignored and SIGINT/SIGTERM blocked would both
// be inherited across exec.
#pragma once

#include <spawn.h>
#include <sys/types.h>

namespace vorn {

// A pipe whose ends stay out of every child unless dup'ed into one; false
// when it cannot be made (errno tells why).
bool makeCloexecPipe(int fds[2]);

// The set-up of one child: an empty signal mask, SIGINT, SIGTERM and SIGPIPE
// at their defaults, standard input from /dev/null.
class SpawnSetup {
 public:
  SpawnSetup();
  ~SpawnSetup();
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Puts the child in a process group of its own, so that it and whatever it
  // starts can be signalled together.
  void ownProcessGroup();
  // The child's descriptor `target` is a copy of our `fd`.
  void redirect(int fd, int target);
  // The child's descriptor `target` writes to /dev/null.
  void discard(int target);

  // posix_spawn, or posix_spawnp when `search` is set: 0 with the child's
  // ID in `pid`, or the error number.
  int start(pid_t& pid, const char* file, bool search, char* const argv[], char* const envp[]);

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
  short flags_ = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
};

}  // namespace vorn
