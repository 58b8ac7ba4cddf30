#include "launch/sni_check.h"

#include <netdb.h>
#include <sys/socket.h>
#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "base/error.h"
#include "base/port_range.h"
#include "base/quote.h"
#include "base/strings.h"
#include "launch/aws_ranges.h"
#include "launch/launch_options.h"
#include "launch/sni_tls.h"

namespace vorn {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds handshakeTimeout{8000};
constexpr milliseconds rangesTimeout{5000};

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool sameHost(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The test hook's endpoint for `domain`, when it names that domain.
std::optional<Endpoint> connectTo(const std::string& domain) {
  std::string hook = environment(sniConnectToVariable);
  if (hook.empty()) return std::nullopt;
  std::size_t equals = hook.find('=');
  std::size_t colon = hook.rfind(':');
  auto bad = [&] {
    return Error::usage(
        fmt::format("{} must be DOMAIN=ADDRESS:PORT, got {}", sniConnectToVariable, goQuote(hook)));
  };
  if (equals == std::string::npos || colon == std::string::npos || colon < equals) throw bad();
  if (!sameHost(std::string_view(hook).substr(0, equals), domain)) return std::nullopt;
  std::string ip = hook.substr(equals + 1, colon - equals - 1);
  if (ip.size() > 2 && ip.front() == '[' && ip.back() == ']') ip = ip.substr(1, ip.size() - 2);
  int port = portNumber(std::string_view(hook).substr(colon + 1));
  if (ip.empty() || port == 0) throw bad();
  return Endpoint{.ip = ip, .port = port};
}

struct ResolvedAddresses {
  addrinfo* list = nullptr;
  ~ResolvedAddresses() {
    if (list != nullptr) freeaddrinfo(list);
  }
};

// The address the name resolves to, an IPv4 one where there is one (the
// server reaches targets over IPv4). Throws the resolver's reason.
std::string resolve(const std::string& domain) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  ResolvedAddresses found;
  if (int rc = getaddrinfo(domain.c_str(), "443", &hints, &found.list); rc != 0) {
    throw Error(gai_strerror(rc));
  }
  const addrinfo* chosen = found.list;
  for (const addrinfo* a = found.list; a != nullptr; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      chosen = a;
      break;
    }
  }
  char text[NI_MAXHOST];
  if (getnameinfo(chosen->ai_addr, chosen->ai_addrlen, text, sizeof text, nullptr, 0,
                  NI_NUMERICHOST) != 0) {
    throw Error("the resolved address cannot be read");
  }
  return text;
}

SniPoint hard(std::string name, bool ok, std::string detail) {
  return {.name = std::move(name), .ok = ok, .hard = true, .detail = std::move(detail)};
}

SniPoint soft(std::string name, bool ok, std::string detail) {
  return {.name = std::move(name), .ok = ok, .hard = false, .detail = std::move(detail)};
}

class Checker {
 public:
  Checker(const Context& ctx, SniCheck& check) : ctx_(ctx), check_(check) {}

  void run() {
    std::optional<Endpoint> hook = connectTo(check_.domain);
    if (hook) {
      to_ = *hook;
    } else {
      try {
        to_.ip = resolve(check_.domain);
      } catch (const Error& e) {
        add(hard("reachable", false,
                 fmt::format("{} does not resolve ({}): REALITY passes every stranger's "
                             "handshake on to it, and none would get an answer",
                             check_.domain, e.message())));
        return;
      }
    }
    check_.address = to_.ip;
    if (!handshakes()) return;
    redirect();
    place();
  }

 private:
  HandshakeAttempt attempt(bool onlyTLS13, bool onlyX25519) {
    return tryHandshake(ctx_, to_, check_.domain,
                        {.onlyTLS13 = onlyTLS13,
                         .onlyX25519 = onlyX25519,
                         .alpn = {"h2", "http/1.1"},
                         .caFile = environment(sniCAFileVariable)},
                        handshakeTimeout);
  }

  // TLS 1.3 with X25519 alone first, as REALITY's clients offer it; when
  // that fails, looser offers tell which of the two is missing.
  bool handshakes() {
    HandshakeAttempt strict = attempt(true, true);
    if (!strict.connected) {
      add(hard("reachable", false,
               fmt::format("{} port {} cannot be reached ({}): REALITY passes every stranger's "
                           "handshake on to it, and none would get an answer",
                           to_.ip, to_.port, strict.error)));
      return false;
    }
    std::optional<Handshake> done = strict.done;
    if (done) {
      add(hard("tls13", true, "TLS 1.3 offered alone is accepted"));
      add(hard("x25519", true, "an X25519 key share is accepted"));
    } else if (HandshakeAttempt anyGroup = attempt(true, false); anyGroup.done) {
      done = anyGroup.done;
      add(hard("tls13", true, "TLS 1.3 offered alone is accepted"));
      add(hard("x25519", false,
               fmt::format("no X25519 key share (it refuses one: {}; with other groups it chose "
                           "{}): REALITY's clients offer X25519 alone, so none of them connects",
                           strict.error, done->group)));
    } else if (HandshakeAttempt older = attempt(false, false); older.done) {
      done = older.done;
      add(hard("tls13", false,
               fmt::format("no TLS 1.3 (it speaks {}): REALITY can only borrow a TLS 1.3 "
                           "handshake, so no client connects",
                           done->version)));
    } else {
      add(hard("tls13", false,
               fmt::format("no TLS handshake at all ({}): REALITY can only borrow a TLS 1.3 "
                           "handshake, so no client connects",
                           strict.error)));
      return false;
    }
    judgeHandshake(*done);
    return true;
  }

  void judgeHandshake(const Handshake& done) {
    if (done.certificateProblem) {
      add(hard("certificate", false,
               fmt::format("the certificate is not valid for {} ({}): every prober is shown a "
                           "certificate that a browser would refuse",
                           check_.domain, *done.certificateProblem)));
    } else {
      add(hard("certificate", true, fmt::format("the certificate is valid for {}", check_.domain)));
    }
    if (done.alpn == "h2") {
      add(soft("h2", true, "ALPN h2 is chosen"));
    } else {
      add(soft("h2", false,
               fmt::format("no HTTP/2 (ALPN {}): the clients' browser fingerprint asks for h2, "
                           "and a handshake that ends without it looks like no browser's",
                           done.alpn.empty() ? "none chosen" : done.alpn)));
    }
    check_.handshake = done.elapsed;
    bool quick = done.elapsed <= slowHandshake;
    add(soft("handshake", quick,
             quick ? fmt::format("connection and handshake in {} ms", done.elapsed.count())
                   : fmt::format("connection and handshake took {} ms from here (more than {} "
                                 "ms): the server waits on it for every stranger's handshake, "
                                 "and a slow answer is easy to notice",
                                 done.elapsed.count(), slowHandshake.count())));
  }

  void redirect() {
    try {
      head_ = getRoot(ctx_, to_, check_.domain, handshakeTimeout);
    } catch (const Error& e) {
      if (e.is(ErrorKind::cancelled)) throw;
      add(soft("redirect", false,
               fmt::format("GET / got no answer ({}): what a visitor sees there is unknown",
                           e.message())));
      return;
    }
    bool redirects = head_->status >= 300 && head_->status < 400 && !head_->location.empty();
    if (!redirects) {
      add(soft("redirect", true, fmt::format("GET / answers {}", head_->status)));
      return;
    }
    std::string host = locationHost(head_->location);
    if (host.empty() || sameHost(host, check_.domain)) {
      add(soft(
          "redirect", true,
          fmt::format("GET / answers {}, to {} on the same host", head_->status, head_->location)));
      return;
    }
    add(soft("redirect", false,
             fmt::format("GET / redirects to another host, {}: a prober that follows it "
                         "leaves the name the server claims to be, a mark of a poor cover",
                         host)));
  }

  // The host of a Location's URL; "" for a path on the same host.
  static std::string locationHost(const std::string& location) {
    std::size_t start = location.find("//");
    std::size_t scheme = location.find(':');
    bool absolute =
        location.starts_with("//") ||
        (start != std::string::npos && scheme != std::string::npos && start == scheme + 1);
    if (!absolute) return "";
    std::string authority = location.substr(start + 2);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    authority =
        authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
    if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
  }

  // Which CDN the answer's header names, by a field only that CDN sends.
  std::string cdnByHeader() const {
    static constexpr std::pair<const char*, const char*> marks[] = {
        {"cf-ray", "Cloudflare"},
        {"x-amz-cf-id", "CloudFront"},
        {"x-fastly-request-id", "Fastly"},
        {"x-azure-ref", "Azure Front Door"},
    };
    if (!head_) return "";
    for (auto [field, cdn] : marks) {
      if (std::find(head_->headerNames.begin(), head_->headerNames.end(), field) !=
          head_->headerNames.end()) {
        return fmt::format("{} (by its {} field)", cdn, field);
      }
    }
    return "";
  }

  void place() {
    std::string url = environment(ipRangesURLVariable);
    if (url.empty()) url = awsRangesURL;
    std::optional<AddressPlace> where;
    try {
      AwsRanges ranges = fetchAwsRanges(ctx_, url, rangesTimeout);
      where = ranges.place(check_.address, check_.region);
      check_.inRegion = where->inRegion;
      add(soft("ip_ranges", true, "AWS's address ranges read"));
    } catch (const Error& e) {
      if (e.is(ErrorKind::cancelled)) throw;
      add(soft("ip_ranges", false,
               fmt::format("AWS's address ranges could not be read ({}): whether {} is on "
                           "CloudFront or in {} is unknown",
                           e.message(), check_.address, check_.region)));
    }
    std::string cdn = where && where->cloudFront ? "CloudFront (by AWS's ranges)" : cdnByHeader();
    if (cdn.empty()) {
      add(soft("cdn", true, "no CDN seen in front of the site"));
      return;
    }
    add(soft("cdn", false,
             fmt::format("the site answers through a CDN, {}: REALITY's strangers are then "
                         "answered by the CDN's edge nearest the server, not by the site's own "
                         "servers, unlike what its visitors elsewhere get",
                         cdn)));
  }

  void add(SniPoint point) { check_.points.push_back(std::move(point)); }

  Context ctx_;
  SniCheck& check_;
  Endpoint to_;
  std::optional<HttpHead> head_;
};

}  // namespace

bool SniCheck::fit() const {
  return std::none_of(points.begin(), points.end(),
                      [](const SniPoint& p) { return p.hard && !p.ok; });
}

bool SniCheck::warned() const {
  return std::any_of(points.begin(), points.end(),
                     [](const SniPoint& p) { return !p.hard && !p.ok; });
}

std::string SniCheck::verdict() const { return !fit() ? "fail" : warned() ? "warnings" : "ok"; }

SniCheck checkSNI(const Context& ctx, const std::string& domain, const std::string& region) {
  if (!isHostName(domain)) {
    throw Error::usage(
        fmt::format("{} is no DNS host name (letters, digits and hyphens, dots between labels, at "
                    "most 64 characters)",
                    goQuote(domain)));
  }
  SniCheck check{.domain = domain, .region = region};
  Checker(ctx, check).run();
  return check;
}

}  // namespace vorn
