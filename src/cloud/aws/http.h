// The HTTP transport the AWS clients send through: a small interface, so
// tests and other transports can stand in for libcurl.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace vorn::aws {

// Header fields in order; names compare case-insensitively.
using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of the first field called `name`, or "" when there is none.
std::string headerValue(const Headers& headers, std::string_view name);
// Replaces every field called `name` with one field holding `value`.
void setHeader(Headers& headers, std::string_view name, std::string value);

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
};

struct HttpResponse {
  int status = 0;
  Headers headers;
  std::string body;

  std::string header(std::string_view name) const { return headerValue(headers, name); }
};

// No complete answer arrived: the connection failed, timed out or broke.
class TransportError : public Error {
 public:
  // `retryable`: trying again may work (refused, reset, timed out), unlike
  // an unknown host or a certificate that does not verify.
  TransportError(std::string message, bool retryable, bool timedOut)
      : Error(std::move(message)), retryable_(retryable), timedOut_(timedOut) {}

  bool retryable() const { return retryable_; }
  bool timedOut() const { return timedOut_; }

 private:
  bool retryable_;
  bool timedOut_;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Sends `request` and returns the answer, whatever its status. Throws
  // TransportError when no answer arrives, and the context's own error
  // (cancelled or deadline exceeded) as soon as it ends. Implementations
  // are safe to call from several threads at once.
  virtual HttpResponse send(const Context& ctx, const HttpRequest& request) = 0;
};

}  // namespace vorn::aws
