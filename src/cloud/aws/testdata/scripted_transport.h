// Test doubles for the AWS client's injected parts: a transport that
// records what is sent and plays back what AWS would answer, and a clock
// that moves only when the code under test sleeps.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "cloud/aws/http.h"
#include "cloud/aws/service_client.h"
#include "cloud/aws/timing.h"

namespace vorn::aws::testing {

class ScriptedTransport : public HttpClient {
 public:
  using Reply = std::function<HttpResponse(const HttpRequest&)>;

  void reply(Reply reply) { replies_.push_back(std::move(reply)); }
  void answer(int status, std::string body, Headers headers = {}) {
    reply([=](const HttpRequest&) { return HttpResponse{status, headers, body}; });
  }
  void breakDown(std::string message, bool retryable, bool timedOut = false) {
    reply([=](const HttpRequest&) -> HttpResponse {
      throw TransportError(message, retryable, timedOut);
    });
  }

  HttpResponse send(const Context& ctx, const HttpRequest& request) override {
    ctx.throwIfDone();
    requests.push_back(request);
    if (replies_.empty()) throw std::logic_error("unexpected request to " + request.url);
    Reply next = std::move(replies_.front());
    replies_.pop_front();
    return next(request);
  }

  std::vector<HttpRequest> requests;

 private:
  std::deque<Reply> replies_;
};

// Time that passes only in sleeps, which it records.
struct FakeTime {
  WallTime wall = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + std::chrono::hours(9);
  std::chrono::steady_clock::time_point steady{};
  double randomValue = 0.5;
  std::vector<std::chrono::nanoseconds> sleeps;

  void advance(std::chrono::nanoseconds d) {
    wall += std::chrono::duration_cast<WallTime::duration>(d);
    steady += d;
  }

  Timing timing() {
    return {[this] { return wall; }, [this] { return steady; },
            [this](const Context& ctx, std::chrono::nanoseconds d) {
              ctx.throwIfDone();
              sleeps.push_back(d);
              advance(d);
            },
            [this] { return randomValue; }};
  }
};

inline const Credentials exampleKeys{
    "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "session-token", {}};

// A client configuration that signs with exampleKeys and sends through `transport`.
inline ClientConfig scriptedConfig(std::shared_ptr<ScriptedTransport> transport,
                                   std::string endpoint, std::string region = "ap-northeast-2") {
  ClientConfig config;
  config.endpoint = std::move(endpoint);
  config.region = std::move(region);
  config.credentials = [](const Context&) { return exampleKeys; };
  config.http = std::move(transport);
  return config;
}

}  // namespace vorn::aws::testing
