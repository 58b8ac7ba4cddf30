#include "ui/tk/wake_pipe.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "base/error.h"

namespace vorn::tk {

namespace {

void configure(int fd) {
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

WakePipe::WakePipe() {
  int fds[2];
  if (pipe(fds) != 0) throw errorf("create wake pipe: {}", std::strerror(errno));
  read_ = fds[0], write_ = fds[1];
  configure(read_);
  configure(write_);
}

WakePipe::~WakePipe() {
  close(read_);
  close(write_);
}

void WakePipe::notify() const {
  char byte = 1;
  [[maybe_unused]] ssize_t n = write(write_, &byte, 1);
}

void WakePipe::drain() const {
  char buffer[256];
  while (read(read_, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace vorn::tk
