#include "base/reader_gone.h"

#include <poll.h>
#include <sys/stat.h>

namespace vorn {

bool readerGone(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) return false;
  // A pipe without readers reports an error condition (Linux) or a hang-up
  // (BSD, macOS), as does a socket whose peer has closed.
  pollfd state{fd, POLLOUT, 0};
  return ::poll(&state, 1, 0) > 0 && (state.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace vorn
