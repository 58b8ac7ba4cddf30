#include "base/http_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "base/curl_start.h"
#include "base/error.h"
#include "base/quote.h"

namespace vorn {

namespace {

// How long one wait for socket activity may last before the context is
// looked at again.
constexpr int pollMillis = 50;
// Unread body bytes held before the transfer pauses until the reader catches up.
constexpr std::size_t bufferLimit = 64 << 10;

// The URL as Go's client errors show it: a password in it becomes "***".
std::string redactedURL(const std::string& url) {
  auto scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  auto authorityStart = scheme + 3;
  auto authorityEnd = url.find_first_of("/?#", authorityStart);
  auto at = url.rfind('@', authorityEnd == std::string::npos ? url.size() : authorityEnd);
  if (at == std::string::npos || at < authorityStart) return url;
  auto colon = url.find(':', authorityStart);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

}  // namespace

struct HttpAnswer::Transfer {
  Transfer(const Context& context, const std::string& url)
      : ctx(context), what("Get " + goQuote(redactedURL(url)) + ": ") {}
  ~Transfer() {
    if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  void checkContext() const {
    if (auto err = ctx.err()) throw Error(what, *err);
  }

  [[noreturn]] void fail() const {
    throw Error(what + (errorText[0] != '\0' ? errorText : curl_easy_strerror(result)));
  }

  // One round of work, waiting a little for the sockets when nothing is ready.
  void step() {
    checkContext();
    int active = 0;
    CURLMcode status = curl_multi_perform(multi, &active);
    if (status != CURLM_OK) throw Error(what + curl_multi_strerror(status));
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        finished = true;
      }
    }
    if (finished) return;
    curl_multi_poll(multi, nullptr, 0, pollMillis, nullptr);
    checkContext();
  }

  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (t->body.size() - t->offset >= bufferLimit) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t->body.append(data, size * count);
    return size * count;
  }

  // The blank line after the final status line's fields ends the header;
  // 1xx interim answers have headers of their own.
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    if (bytes > 0 && bytes <= 2 && (data[0] == '\r' || data[0] == '\n')) {
      long code = 0;
      curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
      if (code >= 200) t->headerDone = true;
    }
    return bytes;
  }

  Context ctx;
  std::string what;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  std::string body;
  std::size_t offset = 0;  // bytes of `body` already read
  bool paused = false;
  bool headerDone = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  char errorText[CURL_ERROR_SIZE] = {};
};

HttpAnswer::HttpAnswer(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
HttpAnswer::~HttpAnswer() = default;
HttpAnswer::HttpAnswer(HttpAnswer&&) noexcept = default;
HttpAnswer& HttpAnswer::operator=(HttpAnswer&&) noexcept = default;

int HttpAnswer::status() const {
  long code = 0;
  curl_easy_getinfo(transfer_->easy, CURLINFO_RESPONSE_CODE, &code);
  return static_cast<int>(code);
}

std::size_t HttpAnswer::read(char* buffer, std::size_t size) {
  Transfer& t = *transfer_;
  while (t.offset == t.body.size() && !t.finished) {
    t.body.clear();
    t.offset = 0;
    if (t.paused) {
      t.paused = false;
      curl_easy_pause(t.easy, CURLPAUSE_CONT);  // may deliver the held bytes at once
    } else {
      t.step();
    }
  }
  std::size_t n = std::min(size, t.body.size() - t.offset);
  if (n == 0) {
    if (t.result != CURLE_OK) t.fail();
    return 0;
  }
  std::memcpy(buffer, t.body.data() + t.offset, n);
  t.offset += n;
  return n;
}

HttpGetClient::HttpGetClient(HttpGetOptions options) : options_(std::move(options)) { startCurl(); }

HttpAnswer HttpGetClient::get(const Context& ctx, const std::string& url) const {
  auto t = std::make_unique<HttpAnswer::Transfer>(ctx, url);
  t->checkContext();
  t->easy = curl_easy_init();
  t->multi = curl_multi_init();
  if (t->easy == nullptr || t->multi == nullptr) throw Error(t->what + "libcurl cannot start");

  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count()));
  if (!options_.userAgent.empty())
    curl_easy_setopt(e, CURLOPT_USERAGENT, options_.userAgent.c_str());
  // A proxy's CONNECT answer must not pass for the server's header.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, HttpAnswer::Transfer::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, HttpAnswer::Transfer::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_multi_add_handle(t->multi, e);

  while (!t->headerDone && !t->finished) t->step();
  if (t->finished && t->result != CURLE_OK) t->fail();
  return HttpAnswer(std::move(t));
}

}  // namespace vorn
