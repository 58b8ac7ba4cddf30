// HttpClient over libcurl: certificates always verified, connections kept
// for reuse, cancellation and deadlines honoured within a tenth of a second.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "cloud/aws/http.h"

namespace vorn::aws {

struct CurlOptions {
  // Extra trust roots in PEM, replacing the system's; empty: system roots.
  std::string caBundle;
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
  // Bounds one exchange; the context may end it sooner.
  std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};
  std::size_t maxResponseBytes = 64 << 20;
  // Sent with every request unless the request names its own; empty: none.
  std::string userAgent;

  // Defaults, with caBundle from AWS_CA_BUNDLE as the SDKs read it.
  static CurlOptions fromEnvironment();
};

class CurlHttpClient : public HttpClient {
 public:
  explicit CurlHttpClient(CurlOptions options = CurlOptions::fromEnvironment());
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  HttpResponse send(const Context& ctx, const HttpRequest& request) override;

 private:
  class Pool;
  CurlOptions options_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace vorn::aws
