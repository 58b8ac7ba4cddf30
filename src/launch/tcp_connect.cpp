#include "launch/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace vorn {

namespace {

// How often a wait looks at its context.
constexpr auto pollSlice = std::chrono::milliseconds(50);

Error systemError(int err) { return Error(std::strerror(err)); }

struct AddressInfo {
  addrinfo* list = nullptr;
  ~AddressInfo() {
    if (list != nullptr) freeaddrinfo(list);
  }
};

}  // namespace

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

void waitReady(const Context& ctx, int fd, short events, Context::Clock::time_point deadline) {
  while (true) {
    ctx.throwIfDone();
    auto left = deadline - Context::Clock::now();
    if (left <= Context::Clock::duration::zero()) throw Error("i/o timeout");
    auto slice = std::min<Context::Clock::duration>(left, pollSlice);
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1,
                   static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
    if (n > 0) return;
    if (n < 0 && errno != EINTR) throw systemError(errno);
  }
}

namespace {

// A non-blocking socket of `type` for the numeric address, and the connect's
// outcome: 0 or errno.
std::pair<Socket, int> startConnect(const std::string& ip, int port, int type) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  hints.ai_socktype = type;
  AddressInfo address;
  int rc = ::getaddrinfo(ip.c_str(), std::to_string(port).c_str(), &hints, &address.list);
  if (rc != 0) throw Error(gai_strerror(rc));
  const addrinfo* a = address.list;
  Socket socket(::socket(a->ai_family, a->ai_socktype, a->ai_protocol));
  if (socket.fd() < 0) throw systemError(errno);
  // fcntl rather than SOCK_NONBLOCK, which macOS lacks.
  if (::fcntl(socket.fd(), F_SETFD, FD_CLOEXEC) != 0 ||
      ::fcntl(socket.fd(), F_SETFL, ::fcntl(socket.fd(), F_GETFL) | O_NONBLOCK) != 0) {
    throw systemError(errno);
  }
  int err = ::connect(socket.fd(), a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
  return {std::move(socket), err};
}

}  // namespace

Socket connectUDP(const std::string& ip, int port) {
  auto [socket, err] = startConnect(ip, port, SOCK_DGRAM);
  if (err != 0) throw systemError(err);
  return std::move(socket);
}

Socket connectTCP(const Context& ctx, const std::string& ip, int port,
                  std::chrono::nanoseconds timeout) {
  auto deadline = Context::Clock::now() + timeout;
  auto [socket, started] = startConnect(ip, port, SOCK_STREAM);
  if (started == 0) return std::move(socket);
  if (started != EINPROGRESS) throw systemError(started);
  waitReady(ctx, socket.fd(), POLLOUT, deadline);
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) throw systemError(errno);
  if (err != 0) throw systemError(err);
  return std::move(socket);
}

}  // namespace vorn
