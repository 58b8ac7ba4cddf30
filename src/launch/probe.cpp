#include "launch/probe.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "base/crypto.h"
#include "base/duration.h"
#include "launch/tcp_connect.h"
#include "launch/tls_handshake.h"

namespace vorn {

namespace {

constexpr int tlsPort = 443;
constexpr std::chrono::seconds probeTimeout{8};
constexpr std::chrono::seconds probePause{15};

// The last common name attribute of the subject, as Go reads it; "" when
// there is none.
std::string commonName(X509* certificate) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  int last = -1;
  for (int i = -1; (i = X509_NAME_get_index_by_NID(subject, NID_commonName, i)) >= 0;) last = i;
  if (last < 0) return "";
  unsigned char* utf8 = nullptr;
  int length =
      ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, last)));
  if (length < 0) return "";
  std::string name(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  return name;
}

// A finished client handshake over `fd`. The session keeps its own
// reference to the configuration.
std::unique_ptr<SSL, SslFree> handshakeOver(const Context& ctx, int fd, const std::string& sni,
                                            Context::Clock::time_point deadline) {
  std::unique_ptr<SSL_CTX, SslFree> tls(SSL_CTX_new(TLS_client_method()));
  if (!tls) throw openSSLError();
  // Any chain and any name: the point is what the listener presents.
  SSL_CTX_set_verify(tls.get(), SSL_VERIFY_NONE, nullptr);
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(tls.get()));
  if (!ssl || SSL_set_fd(ssl.get(), fd) != 1) throw openSSLError();
  if (!sni.empty() && SSL_set_tlsext_host_name(ssl.get(), sni.c_str()) != 1) {
    throw openSSLError();
  }
  finishHandshake(ctx, ssl.get(), fd, deadline);
  return ssl;
}

}  // namespace

std::string probeREALITY(const Context& ctx, const std::string& ip, const std::string& sni,
                         std::chrono::nanoseconds timeout) {
  Context probe = ctx.withTimeout(timeout);
  auto deadline = Context::Clock::now() + timeout;
  std::optional<Socket> socket;
  try {
    socket.emplace(connectTCP(probe, ip, tlsPort, timeout));
  } catch (const Error&) {
    throw Error("unreachable");
  }
  std::unique_ptr<SSL, SslFree> ssl;
  try {
    ssl = handshakeOver(probe, socket->fd(), sni, deadline);
  } catch (const Error& e) {
    throw wrapf(e, "TLS handshake failed: ");
  }
  std::unique_ptr<X509, SslFree> certificate(SSL_get1_peer_certificate(ssl.get()));
  if (!certificate) throw Error("no certificate presented");
  return commonName(certificate.get());
}

void waitForProxy(const Context& ctx, const std::string& ip, const std::string& sni,
                  std::chrono::nanoseconds timeout, const aws::Timing& timing,
                  const std::function<void()>& eachRound) {
  using std::chrono::nanoseconds;
  auto deadline = timing.steadyNow() + timeout;
  auto left = [&] { return std::max<nanoseconds>(deadline - timing.steadyNow(), nanoseconds{0}); };
  // Neither a probe nor a pause runs past the deadline.
  do {
    try {
      probeREALITY(ctx, ip, sni, std::min<nanoseconds>(probeTimeout, left()));
      return;
    } catch (const Error&) {
      // Still installing, most likely; the next probe tells.
    }
    if (eachRound) eachRound();
    if (left() > nanoseconds{0}) timing.sleep(ctx, std::min<nanoseconds>(probePause, left()));
  } while (left() > nanoseconds{0});
  throw errorf("proxy did not answer on tcp/443 within {}", formatDuration(timeout));
}

}  // namespace vorn
