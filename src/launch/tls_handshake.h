// Client handshakes over a non-blocking socket that an interrupt or a
// deadline can end at once, and the owners of OpenSSL's objects.
#pragma once

#include <cstddef>
#include <string_view>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "base/context.h"

namespace vorn {

struct SslFree {
  void operator()(SSL_CTX* p) const { SSL_CTX_free(p); }
  void operator()(SSL* p) const { SSL_free(p); }
  void operator()(X509* p) const { X509_free(p); }
};

// Runs SSL_connect on `ssl`, already bound to the non-blocking `fd`, to its
// end. Throws the context's error, "i/o timeout", or why the handshake
// stopped ("EOF" when the peer closed the connection).
void finishHandshake(const Context& ctx, SSL* ssl, int fd, Context::Clock::time_point deadline);

// Writes all of `data`; throws as finishHandshake does.
void writeAll(const Context& ctx, SSL* ssl, int fd, std::string_view data,
              Context::Clock::time_point deadline);

// Reads up to `size` bytes; 0 once the peer has closed. Throws as
// finishHandshake does.
std::size_t readSome(const Context& ctx, SSL* ssl, int fd, char* buffer, std::size_t size,
                     Context::Clock::time_point deadline);

}  // namespace vorn
