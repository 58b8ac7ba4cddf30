#include "launch/tls_handshake.h"

#include <poll.h>
#include <cerrno>
#include <cstring>

#include <openssl/err.h>

#include "base/crypto.h"
#include "launch/tcp_connect.h"

namespace vorn {

namespace {

// Why an operation stopped, other than wanting to read or write.
Error sslCause(int code) {
  if (code == SSL_ERROR_SSL) return openSSLError();
  if (code == SSL_ERROR_SYSCALL && ERR_peek_error() != 0) return openSSLError();
  if (code == SSL_ERROR_SYSCALL && errno != 0) return Error(std::strerror(errno));
  // The peer closed the connection in the middle.
  return Error("EOF");
}

// Runs `operation` until it returns more than 0, waiting for the socket as
// OpenSSL asks; returns its result, or 0 at a clean close when `closeEnds`.
template <typename Operation>
int untilDone(const Context& ctx, SSL* ssl, int fd, Context::Clock::time_point deadline,
              bool closeEnds, Operation operation) {
  while (true) {
    ERR_clear_error();
    errno = 0;
    int rc = operation();
    if (rc > 0) return rc;
    int code = SSL_get_error(ssl, rc);
    if (code == SSL_ERROR_WANT_READ) {
      waitReady(ctx, fd, POLLIN, deadline);
    } else if (code == SSL_ERROR_WANT_WRITE) {
      waitReady(ctx, fd, POLLOUT, deadline);
    } else if (closeEnds && code == SSL_ERROR_ZERO_RETURN) {
      return 0;
    } else {
      throw sslCause(code);
    }
  }
}

}  // namespace

void finishHandshake(const Context& ctx, SSL* ssl, int fd, Context::Clock::time_point deadline) {
  untilDone(ctx, ssl, fd, deadline, false, [ssl] { return SSL_connect(ssl); });
}

void writeAll(const Context& ctx, SSL* ssl, int fd, std::string_view data,
              Context::Clock::time_point deadline) {
  while (!data.empty()) {
    int n = untilDone(ctx, ssl, fd, deadline, false,
                      [&] { return SSL_write(ssl, data.data(), static_cast<int>(data.size())); });
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::size_t readSome(const Context& ctx, SSL* ssl, int fd, char* buffer, std::size_t size,
                     Context::Clock::time_point deadline) {
  int n = untilDone(ctx, ssl, fd, deadline, true,
                    [&] { return SSL_read(ssl, buffer, static_cast<int>(size)); });
  return static_cast<std::size_t>(n);
}

}  // namespace vorn
