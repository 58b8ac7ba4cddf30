// A plain HTTP GET over libcurl whose body the caller reads piece by piece,
// so that it can stop early without receiving the rest. Certificates are
// verified, proxies come from the environment as libcurl reads them, and a
// cancelled context ends a transfer within a tenth of a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "base/context.h"

namespace vorn {

struct HttpGetOptions {
  // Bounds one request: connection, answer and body together.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // Sent in place of libcurl's own; empty: libcurl's.
  std::string userAgent;
};

// An answer whose body may still be arriving. Destroying it ends the
// transfer; bytes not read are never received.
class HttpAnswer {
 public:
  ~HttpAnswer();
  HttpAnswer(HttpAnswer&&) noexcept;
  HttpAnswer& operator=(HttpAnswer&&) noexcept;

  int status() const;
  // Copies up to `size` bytes of the body into `buffer`; 0 at the body's
  // end. Throws Error when the transfer breaks or times out, and a wrapped
  // cancellation when the context ends.
  std::size_t read(char* buffer, std::size_t size);

 private:
  friend class HttpGetClient;
  struct Transfer;
  explicit HttpAnswer(std::unique_ptr<Transfer> transfer);
  std::unique_ptr<Transfer> transfer_;
};

class HttpGetClient {
 public:
  explicit HttpGetClient(HttpGetOptions options);

  // Sends a GET for `url` (http or https) and returns as soon as the
  // answer's header has arrived, whatever its status. Throws Error, worded
  // as Go words it ("Get \"url\": cause"), when no answer arrives; the
  // context's error stays reachable as the cause. Safe to call from several
  // threads at once.
  HttpAnswer get(const Context& ctx, const std::string& url) const;

 private:
  HttpGetOptions options_;
};

}  // namespace vorn
