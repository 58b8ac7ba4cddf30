// TCP connections that an interrupt or a deadline can end at once: every
// wait is a poll in short slices that looks at the context in between. And
// UDP sockets, which need no wait to connect.
#pragma once

#include <chrono>
#include <string>

#include "base/context.h"

namespace vorn {

// An open, non-blocking socket; closed when destroyed.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket();
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  Socket& operator=(Socket&&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Connects to a numeric IPv4 or IPv6 address within `timeout`. Throws the
// context's error when it ends first, "i/o timeout", or the system's reason.
Socket connectTCP(const Context& ctx, const std::string& ip, int port,
                  std::chrono::nanoseconds timeout);

// A non-blocking UDP socket connected to a numeric IPv4 or IPv6 address, so
// that the host's refusal (ICMP port unreachable) comes back as
// ECONNREFUSED. Throws the system's reason.
Socket connectUDP(const std::string& ip, int port);

// Waits until `fd` is ready for `events` (poll's POLLIN/POLLOUT), the
// context ends (its error is thrown) or `deadline` passes ("i/o timeout").
void waitReady(const Context& ctx, int fd, short events, Context::Clock::time_point deadline);

}  // namespace vorn
