#include "launch/sni_tls.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include <openssl/x509v3.h>

#include "base/crypto.h"
#include "base/strings.h"
#include "launch/tcp_connect.h"
#include "launch/tls_handshake.h"

namespace vorn {

namespace {

using Clock = Context::Clock;

// A header larger than this is cut there: the status and Location come first.
constexpr std::size_t maxHeaderBytes = 32 << 10;
// Some sites answer a client that names no browser differently.
constexpr const char* browserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/131.0.0.0 Safari/537.36";

// ALPN's wire form: each name after its length.
std::string alpnWire(const std::vector<std::string>& names) {
  std::string wire;
  for (const std::string& name : names) wire += static_cast<char>(name.size()) + name;
  return wire;
}

struct TlsSession {
  std::unique_ptr<SSL_CTX, SslFree> tls;
  std::unique_ptr<SSL, SslFree> ssl;
};

TlsSession newSession(const std::string& domain, const HandshakeOffer& offer, int fd) {
  TlsSession s;
  s.tls.reset(SSL_CTX_new(TLS_client_method()));
  if (!s.tls) throw openSSLError();
  SSL_CTX* c = s.tls.get();
  SSL_CTX_set_min_proto_version(c, offer.onlyTLS13 ? TLS1_3_VERSION : TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(c, TLS1_3_VERSION);
  if (offer.onlyX25519 && SSL_CTX_set1_groups_list(c, "X25519") != 1) throw openSSLError();
  // A close without close_notify ends an answer as a clean close does.
  SSL_CTX_set_options(c, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // The handshake goes on whatever the chain: the result is read after it.
  SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
  int trusted = offer.caFile.empty()
                    ? SSL_CTX_set_default_verify_paths(c)
                    : SSL_CTX_load_verify_locations(c, offer.caFile.c_str(), nullptr);
  if (trusted != 1) throw wrapf(openSSLError(), "trust store: ");
  std::string wire = alpnWire(offer.alpn);
  if (!wire.empty() &&
      SSL_CTX_set_alpn_protos(c, reinterpret_cast<const unsigned char*>(wire.data()),
                              static_cast<unsigned>(wire.size())) != 0) {
    throw openSSLError();
  }
  s.ssl.reset(SSL_new(c));
  SSL* ssl = s.ssl.get();
  if (!ssl || SSL_set_fd(ssl, fd) != 1 || SSL_set_tlsext_host_name(ssl, domain.c_str()) != 1 ||
      SSL_set1_host(ssl, domain.c_str()) != 1) {
    throw openSSLError();
  }
  return s;
}

Socket dial(const Context& ctx, const Endpoint& to, Clock::time_point deadline) {
  try {
    return connectTCP(ctx, to.ip, to.port, deadline - Clock::now());
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) throw;
    throw wrapf(e, "connect: ");
  }
}

std::string selectedALPN(SSL* ssl) {
  const unsigned char* name = nullptr;
  unsigned length = 0;
  SSL_get0_alpn_selected(ssl, &name, &length);
  return name ? std::string(reinterpret_cast<const char*>(name), length) : "";
}

std::string negotiatedGroup(SSL* ssl) {
  const char* name = SSL_group_to_name(ssl, SSL_get_negotiated_group(ssl));
  return name ? name : "";
}

std::optional<std::string> certificateProblem(SSL* ssl) {
  long result = SSL_get_verify_result(ssl);
  if (result == X509_V_OK && SSL_get0_peer_certificate(ssl) != nullptr) return std::nullopt;
  if (SSL_get0_peer_certificate(ssl) == nullptr) return "no certificate presented";
  return X509_verify_cert_error_string(result);
}

// The header's fields, split at CR LF, the status line first.
HttpHead readHead(const std::string& header) {
  HttpHead head;
  std::size_t lineEnd = header.find("\r\n");
  std::string statusLine = header.substr(0, lineEnd);
  // "HTTP/1.1 301 Moved Permanently"
  if (!statusLine.starts_with("HTTP/") || statusLine.size() < 12) {
    throw Error("the answer is no HTTP/1.1");
  }
  head.status = std::atoi(statusLine.substr(9, 3).c_str());
  while (lineEnd != std::string::npos && lineEnd + 2 < header.size()) {
    std::size_t start = lineEnd + 2;
    lineEnd = header.find("\r\n", start);
    std::string line = header.substr(start, lineEnd - start);
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string value(trimSpace(std::string_view(line).substr(colon + 1)));
    if (name == "location") head.location = value;
    head.headerNames.push_back(name);
  }
  return head;
}

}  // namespace

HandshakeAttempt tryHandshake(const Context& ctx, const Endpoint& to, const std::string& domain,
                              const HandshakeOffer& offer, std::chrono::milliseconds timeout) {
  auto start = Clock::now();
  auto deadline = start + timeout;
  HandshakeAttempt attempt;
  std::optional<Socket> socket;
  try {
    socket.emplace(connectTCP(ctx, to.ip, to.port, timeout));
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) throw;
    attempt.error = e.message();
    return attempt;
  }
  attempt.connected = true;
  TlsSession s = newSession(domain, offer, socket->fd());
  SSL* ssl = s.ssl.get();
  try {
    finishHandshake(ctx, ssl, socket->fd(), deadline);
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) throw;
    attempt.error = e.message();
    return attempt;
  }
  attempt.done = Handshake{
      .version = SSL_get_version(ssl),
      .group = negotiatedGroup(ssl),
      .alpn = selectedALPN(ssl),
      .certificateProblem = certificateProblem(ssl),
      .elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)};
  return attempt;
}

HttpHead getRoot(const Context& ctx, const Endpoint& to, const std::string& domain,
                 std::chrono::milliseconds timeout) {
  auto deadline = Clock::now() + timeout;
  Socket socket = dial(ctx, to, deadline);
  // No ALPN: HTTP/1.1 then, which even a server that offers h2 alone speaks.
  TlsSession s = newSession(domain, {}, socket.fd());
  SSL* ssl = s.ssl.get();
  finishHandshake(ctx, ssl, socket.fd(), deadline);
  writeAll(ctx, ssl, socket.fd(),
           "GET / HTTP/1.1\r\nHost: " + domain + "\r\nUser-Agent: " + browserAgent +
               "\r\nAccept: */*\r\nConnection: close\r\n\r\n",
           deadline);
  std::string answer;
  char buffer[4096];
  std::size_t end;
  while ((end = answer.find("\r\n\r\n")) == std::string::npos && answer.size() < maxHeaderBytes) {
    std::size_t n = readSome(ctx, ssl, socket.fd(), buffer, sizeof buffer, deadline);
    if (n == 0) break;
    answer.append(buffer, n);
  }
  return readHead(answer.substr(0, std::min(end, answer.size())));
}

}  // namespace vorn
