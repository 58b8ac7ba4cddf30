// The connections the REALITY target check makes: TLS handshakes offered as
// it asks, and a plain GET / over HTTP/1.1.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"

namespace vorn {

// Where a connection goes: a numeric address and a port.
struct Endpoint {
  std::string ip;
  int port = 443;
};

struct HandshakeOffer {
  bool onlyTLS13 = false;   // else TLS 1.2 and 1.3
  bool onlyX25519 = false;  // else OpenSSL's own groups
  std::vector<std::string> alpn{};
  // A CA file trusted in place of the system's store; empty: the system's.
  std::string caFile{};
};

struct Handshake {
  std::string version;  // "TLSv1.3"
  std::string group;    // the key exchange's group, as OpenSSL names it
  std::string alpn;     // the protocol the server chose; empty: none
  // Why the certificate is not valid for the name; nullopt when it is.
  std::optional<std::string> certificateProblem;
  std::chrono::milliseconds elapsed{};  // the TCP connect and the handshake
};

struct HandshakeAttempt {
  bool connected = false;
  std::optional<Handshake> done;  // nullopt: `error` tells why not
  std::string error;
};

// Connects to `to` and tries a handshake naming `domain` within `timeout`.
// Throws only the context's error, and OpenSSL's when it cannot start.
HandshakeAttempt tryHandshake(const Context& ctx, const Endpoint& to, const std::string& domain,
                              const HandshakeOffer& offer, std::chrono::milliseconds timeout);

struct HttpHead {
  int status = 0;
  std::string location;                  // empty: none
  std::vector<std::string> headerNames;  // in lower case
};

// GET / for `domain` over HTTP/1.1 on TLS, certificate not checked;
// reads the answer's header only. Throws Error.
HttpHead getRoot(const Context& ctx, const Endpoint& to, const std::string& domain,
                 std::chrono::milliseconds timeout);

}  // namespace vorn
