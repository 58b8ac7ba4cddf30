#include "base/http_upgrade.h"

#include <curl/curl.h>
#include <poll.h>

#include <charconv>
#include <memory>

#include "base/crypto.h"
#include "base/curl_start.h"
#include "base/encoding.h"
#include "base/error.h"
#include "base/quote.h"

namespace vorn {

namespace {

constexpr int upgradePollMillis = 50;
// A status line longer than this is no HTTP server's.
constexpr std::size_t statusLineLimit = 4096;

struct EasyCleanup {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct MultiCleanup {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// The path and query of `url`, and its authority, as the request names them.
struct UpgradeTarget {
  std::string host;
  std::string path;
};

UpgradeTarget targetOf(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) throw Error("not an absolute URL");
  auto start = scheme + 3;
  auto slash = url.find('/', start);
  if (slash == std::string::npos) return {url.substr(start), "/"};
  return {url.substr(start, slash - start), url.substr(slash)};
}

class Upgrade {
 public:
  Upgrade(const Context& ctx, const std::string& url, std::chrono::milliseconds timeout)
      : ctx_(ctx),
        what_("Get " + goQuote(url) + ": "),
        deadline_(Context::Clock::now() + timeout),
        easy_(curl_easy_init()),
        multi_(curl_multi_init()) {
    if (!easy_ || !multi_) throw Error(what_ + "libcurl cannot start");
    CURL* e = easy_.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
    // A proxy, when there is one, must pass the bytes as they are.
    curl_easy_setopt(e, CURLOPT_HTTPPROXYTUNNEL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText_);
    curl_multi_add_handle(multi_.get(), e);
  }
  ~Upgrade() { curl_multi_remove_handle(multi_.get(), easy_.get()); }
  Upgrade(const Upgrade&) = delete;
  Upgrade& operator=(const Upgrade&) = delete;

  int status(const UpgradeTarget& target) {
    connect();
    send("GET " + target.path + " HTTP/1.1\r\nHost: " + target.host +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " +
         base64Std(randomBytes(16)) + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
    return parseStatus(statusLine());
  }

 private:
  void checkTime() const {
    if (auto err = ctx_.err()) throw Error(what_, *err);
    if (Context::Clock::now() >= deadline_) throw Error(what_ + "i/o timeout");
  }

  void connect() {
    while (true) {
      checkTime();
      int active = 0;
      CURLMcode code = curl_multi_perform(multi_.get(), &active);
      if (code != CURLM_OK) throw Error(what_ + curl_multi_strerror(code));
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURLcode result = message->data.result;
        if (result == CURLE_OK) return;
        throw Error(what_ + (errorText_[0] != '\0' ? errorText_ : curl_easy_strerror(result)));
      }
      curl_multi_poll(multi_.get(), nullptr, 0, upgradePollMillis, nullptr);
    }
  }

  void waitFor(short events) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    curl_easy_getinfo(easy_.get(), CURLINFO_ACTIVESOCKET, &socket);
    if (socket == CURL_SOCKET_BAD) throw Error(what_ + "connection closed");
    pollfd ready{.fd = socket, .events = events, .revents = 0};
    ::poll(&ready, 1, upgradePollMillis);
    checkTime();
  }

  void send(const std::string& request) {
    std::size_t offset = 0;
    while (offset < request.size()) {
      std::size_t sent = 0;
      CURLcode code =
          curl_easy_send(easy_.get(), request.data() + offset, request.size() - offset, &sent);
      if (code == CURLE_AGAIN) {
        waitFor(POLLOUT);
      } else if (code != CURLE_OK) {
        throw Error(what_ + curl_easy_strerror(code));
      }
      offset += sent;
    }
  }

  std::string statusLine() {
    std::string answer;
    while (answer.find("\r\n") == std::string::npos) {
      if (answer.size() > statusLineLimit) throw Error(what_ + "malformed HTTP response");
      char buffer[512];
      std::size_t received = 0;
      CURLcode code = curl_easy_recv(easy_.get(), buffer, sizeof buffer, &received);
      if (code == CURLE_AGAIN) {
        waitFor(POLLIN);
        continue;
      }
      if (code != CURLE_OK) throw Error(what_ + curl_easy_strerror(code));
      if (received == 0) throw Error(what_ + "EOF");
      answer.append(buffer, received);
    }
    return answer.substr(0, answer.find("\r\n"));
  }

  // "HTTP/1.1 101 Switching Protocols" -> 101.
  int parseStatus(const std::string& line) const {
    int status = 0;
    const char* digits = line.data() + std::min<std::size_t>(line.size(), 9);
    auto [end, error] = std::from_chars(digits, line.data() + line.size(), status);
    if (!line.starts_with("HTTP/1.") || error != std::errc() || end - digits != 3) {
      throw Error(what_ + "malformed HTTP response " + goQuote(line.substr(0, 64)));
    }
    return status;
  }

  Context ctx_;
  std::string what_;
  Context::Clock::time_point deadline_;
  std::unique_ptr<CURL, EasyCleanup> easy_;
  std::unique_ptr<CURLM, MultiCleanup> multi_;
  char errorText_[CURL_ERROR_SIZE] = {};
};

}  // namespace

int webSocketUpgradeStatus(const Context& ctx, const std::string& url,
                           std::chrono::milliseconds timeout) {
  startCurl();
  UpgradeTarget target;
  try {
    target = targetOf(url);
  } catch (const Error& e) {
    throw Error("Get " + goQuote(url) + ": ", e);
  }
  return Upgrade(ctx, url, timeout).status(target);
}

}  // namespace vorn
