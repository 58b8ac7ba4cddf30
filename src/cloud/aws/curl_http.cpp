/*
 * Runs each HTTP exchange on a fresh easy handle, driven by a multi handle borrowed from a pool so
 * that connections survive between requests. The send loop alternates between letting libcurl
 * work, waiting briefly for socket activity and checking the context, which is how a cancel or
 * deadline can end a transfer midway. Callbacks gather headers and body in a Transfer on the stack
 * of send, which then becomes the response or a TransportError. An HTTP error status counts as a
 * response.
 */
#include "cloud/aws/curl_http.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/curl_start.h"
#include "base/quote.h"

namespace vorn::aws {

namespace {

// How long one wait for socket activity may last before the context is
// looked at again.
constexpr int pollMillis = 50;
// Limits the idle handles kept, not the transfers in progress: if six run at once, four handles
// are kept afterwards and two are closed.
constexpr std::size_t maxIdleConnections = 4;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// Go's spelling of the method in transport errors: Post "https://...": ...
std::string methodWord(const std::string& method) {
  std::string word;
  for (std::size_t i = 0; i < method.size(); ++i) {
    char c = method[i];
    // The casts to unsigned char are required, since toupper and tolower are undefined for
    // negative char values.
    word += static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(c))
                                     : std::tolower(static_cast<unsigned char>(c)));
  }
  return word;
}

// Lists the connection and transfer failures that another attempt may get past. Everything else,
// such as a certificate that fails verification or a malformed URL, would fail the same way again.
bool isRetryable(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return true;
    default:
      return false;
  }
}

// What one transfer collects while it runs.
struct Transfer {
  HttpResponse response;
  // Has to be set before the transfer starts, as zero refuses the first byte of a body.
  std::size_t maxBytes = 0;
  bool tooLarge = false;
  // Starts out empty so that send can tell whether libcurl wrote a message here.
  char errorText[CURL_ERROR_SIZE] = {};
};

// Returning fewer bytes than were delivered makes libcurl abort the transfer, and the flag tells
// send why. With a limit of 10 and 8 bytes held, a chunk of 2 is accepted and a chunk of 3 is
// refused whole.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  if (transfer->response.body.size() + bytes > transfer->maxBytes) {
    transfer->tooLarge = true;
    return 0;
  }
  transfer->response.body.append(data, bytes);
  return bytes;
}

std::string trim(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return "";
  auto end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // A new status line (after "100 Continue" or similar) starts a new header block.
    transfer->response.headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    transfer->response.headers.emplace_back(trim(line.substr(0, colon)),
                                            trim(line.substr(colon + 1)));
  }
  return size * count;
}

List buildHeaders(const Headers& headers) {
  curl_slist* list = nullptr;
  auto append = [&](const std::string& line) {
    // libcurl copies the line, so temporaries are fine. On failure it returns null and leaves the
    // old list allocated, which must be freed here because no List owns it yet.
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) {
      curl_slist_free_all(list);
      throw std::bad_alloc();
    }
    list = next;
  };
  for (const auto& [name, value] : headers) {
    // "Name;" is libcurl's way of sending a field with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  append("Expect:");  // no 100-continue round trip; bodies are small
  return List(list);
}

}  // namespace

// Idle multi handles, each holding its open connections and DNS cache. A
// transfer borrows one, so no two threads ever share a handle.
class CurlHttpClient::Pool {
 public:
  ~Pool() {
    for (CURLM* multi : idle_) curl_multi_cleanup(multi);
  }

  // Takes the handle released last, and makes a new one when none is idle, so callers never wait
  // for each other's transfers.
  CURLM* acquire() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURLM* multi = idle_.back();
        idle_.pop_back();
        return multi;
      }
    }
    CURLM* multi = curl_multi_init();
    if (multi == nullptr) throw Error("libcurl: cannot create a transfer handle");
    return multi;
  }

  void release(CURLM* multi) {
    {
      std::lock_guard lock(mutex_);
      if (idle_.size() < maxIdleConnections) {
        idle_.push_back(multi);
        return;
      }
    }
    // Done outside the lock, so that closing connections does not hold up other threads.
    curl_multi_cleanup(multi);
  }

 private:
  std::mutex mutex_;
  std::vector<CURLM*> idle_;
};

CurlOptions CurlOptions::fromEnvironment() {
  CurlOptions options;
  if (const char* bundle = std::getenv("AWS_CA_BUNDLE")) options.caBundle = bundle;
  return options;
}

CurlHttpClient::CurlHttpClient(CurlOptions options)
    : options_(std::move(options)), pool_(std::make_unique<Pool>()) {
  startCurl();
}

// Defined here because the unique_ptr can delete a Pool only where the class is complete.
CurlHttpClient::~CurlHttpClient() = default;

HttpResponse CurlHttpClient::send(const Context& ctx, const HttpRequest& request) {
  ctx.throwIfDone();
  Easy easy(curl_easy_init());
  if (!easy) throw Error("libcurl: cannot create a transfer");
  Transfer transfer;
  transfer.maxBytes = options_.maxResponseBytes;
  List headers = buildHeaders(request.headers);

  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for timeouts, which is unsafe in a program with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.caBundle.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caBundle.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(options_.connectTimeout.count()));
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.requestTimeout.count()));
  // libcurl keeps only the pointer, so the list must outlive the transfer; the same holds for the
  // error buffer and the request body.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  if (!options_.userAgent.empty())
    curl_easy_setopt(e, CURLOPT_USERAGENT, options_.userAgent.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, transfer.errorText);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  if (request.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    // Tells libcurl to expect no body; otherwise it would wait for the one that Content-Length
    // announces.
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
    // The explicit size lets the body contain null bytes, which would otherwise end it early.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }

  CURLM* multi = pool_->acquire();
  curl_multi_add_handle(multi, e);
  // Declared last and so destroyed first: the easy handle leaves the multi handle before it is
  // cleaned up, and the multi handle goes back to the pool on every exit, exceptions included.
  struct Detach {
    Pool* pool;
    CURLM* multi;
    CURL* easy;
    ~Detach() {
      curl_multi_remove_handle(multi, easy);
      pool->release(multi);
    }
  } detach{pool_.get(), multi, e};

  CURLcode result = CURLE_OK;
  for (bool running = true; running;) {
    int active = 0;
    CURLMcode status = curl_multi_perform(multi, &active);
    if (status != CURLM_OK) throw errorf("libcurl: {}", curl_multi_strerror(status));
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == e) {
        result = message->data.result;
        running = false;
      }
    }
    if (!running) break;
    // Checked on both sides of the wait, so a context that is already done does not cost another
    // poll and one that ends during it is noticed at once.
    ctx.throwIfDone();
    curl_multi_poll(multi, nullptr, 0, pollMillis, nullptr);
    ctx.throwIfDone();
  }

  std::string what = methodWord(request.method) + " " + goQuote(request.url) + ": ";
  // Tested before the result code, since the refused chunk also shows up there as a plain write
  // error.
  if (transfer.tooLarge) {
    throw TransportError(what + fmt::format("answer larger than {} bytes", transfer.maxBytes),
                         false, false);
  }
  if (result != CURLE_OK) {
    std::string detail = transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(result);
    throw TransportError(what + detail, isRetryable(result), result == CURLE_OPERATION_TIMEDOUT);
  }
  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = static_cast<int>(status);
  // The move is needed because a member of a local is not moved implicitly, and the body may be
  // large.
  return std::move(transfer.response);
}

}  // namespace vorn::aws
