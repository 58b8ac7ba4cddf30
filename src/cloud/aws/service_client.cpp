#include "cloud/aws/service_client.h"

#include <algorithm>
#include <optional>

#include "cloud/aws/service_error.h"
#include "cloud/aws/sigv4.h"

namespace vorn::aws {

// What every call of one client shares: the retry quota and the measured
// offset of the service's clock from ours.
struct ServiceClient::SharedState {
  RetryQuota quota;
  std::atomic<std::int64_t> skewNanos{0};
  std::atomic<bool> skewMeasured{false};

  std::chrono::nanoseconds skew() const { return std::chrono::nanoseconds(skewNanos.load()); }
};

// The outcome of one attempt: an answer, or a failure and how to treat it.
struct ServiceClient::Attempt {
  std::optional<HttpResponse> answer;
  std::optional<Error> failure;
  bool retryable = false;
  bool timedOut = false;
};

namespace {

std::string requestIDOf(const HttpResponse& response) {
  std::string id = response.header("x-amzn-RequestId");
  return id.empty() ? response.header("x-amz-request-id") : id;
}

}  // namespace

ServiceClient::ServiceClient(ServiceInfo service, ClientConfig config)
    : service_(std::move(service)),
      config_(std::move(config)),
      state_(std::make_shared<SharedState>()) {
  if (!config_.http) throw Error("AWS client needs an HTTP transport");
}

std::string ServiceClient::url(std::string_view path) const {
  std::string base = config_.endpoint;
  while (base.ends_with('/')) base.pop_back();
  return base + std::string(path);
}

std::optional<std::chrono::nanoseconds> ServiceClient::measuredClockSkew() const {
  if (!state_->skewMeasured) return std::nullopt;
  return state_->skew();
}

Error ServiceClient::decodeError(std::string_view operation, const HttpResponse& response,
                                 const Error& detail) const {
  return operationError(
      service_.id, operation,
      responseError(response.status, requestIDOf(response),
                    Error("deserialization failed, failed to decode response body, ", detail)));
}

ServiceClient::Attempt ServiceClient::attempt(const Context& ctx, const OperationCall& call,
                                              const Credentials* creds) const {
  HttpRequest request = call.request;
  if (creds != nullptr) {
    auto now =
        config_.timing.wallNow() + std::chrono::duration_cast<WallTime::duration>(state_->skew());
    signRequest(request, {*creds, config_.region, service_.signingName, now});
  }

  Attempt result;
  HttpResponse response;
  try {
    response = config_.http->send(ctx, request);
  } catch (const TransportError& e) {
    result.failure = responseError(0, "", Error("request send failed, ", e));
    result.retryable = e.retryable();
    result.timedOut = e.timedOut();
    return result;
  } catch (const Error& e) {
    if (!e.is(ErrorKind::cancelled) && !e.is(ErrorKind::deadlineExceeded)) throw;
    throw operationError(service_.id, call.name, responseError(0, "", Error("canceled, ", e)));
  }

  if (auto serverTime = parseHTTPDate(response.header("Date"))) {
    state_->skewNanos =
        std::chrono::duration_cast<std::chrono::nanoseconds>(*serverTime - config_.timing.wallNow())
            .count();
    state_->skewMeasured = true;
  }
  if (response.status >= 200 && response.status < 300) {
    result.answer = std::move(response);
    return result;
  }
  if (response.status >= 300 && response.status < 400) {
    result.failure = responseError(response.status, requestIDOf(response),
                                   redirectError(response.header("Location")));
    return result;
  }
  ServiceFault fault = call.parseError(response);
  fault.httpStatus = response.status;
  if (fault.requestID.empty()) fault.requestID = requestIDOf(response);
  fault.service = service_.signingName;
  fault.operation = call.name;
  fault.region = config_.region;
  fault.clockSkew = std::chrono::duration_cast<std::chrono::seconds>(state_->skew());
  bool modelled = std::find(call.modelledErrors.begin(), call.modelledErrors.end(), fault.code) !=
                  call.modelledErrors.end();
  result.retryable = isRetryableAnswer(response.status, fault.code, state_->skew());
  std::string requestID = fault.requestID;
  result.failure = responseError(response.status, requestID, apiError(std::move(fault), modelled));
  return result;
}

HttpResponse ServiceClient::send(const Context& ctx, const OperationCall& call) const {
  auto fail = [&](const Error& cause) { return operationError(service_.id, call.name, cause); };
  std::optional<Credentials> creds;
  if (config_.credentials) {
    try {
      creds = config_.credentials(ctx);
    } catch (const Error& e) {
      throw fail(Error::credentialsUnavailable("get identity: get credentials: ", e));
    }
  }

  int heldTokens = 0;  // taken for the retry in flight; refunded if it succeeds
  for (int attemptNumber = 1;; ++attemptNumber) {
    Attempt outcome = attempt(ctx, call, creds ? &*creds : nullptr);
    if (outcome.answer) {
      state_->quota.refund(heldTokens > 0 ? heldTokens : RetryQuota::successReward);
      return std::move(*outcome.answer);
    }
    const Error& failure = *outcome.failure;
    if (!outcome.retryable) throw fail(failure);
    if (attemptNumber >= config_.retry.maxAttempts) {
      throw fail(wrapf(failure, "exceeded maximum number of attempts, {}, ", attemptNumber));
    }
    int cost = outcome.timedOut ? RetryQuota::timeoutCost : RetryQuota::retryCost;
    if (!state_->quota.acquire(cost)) {
      throw fail(wrapf(failure,
                       "failed to get rate limit token, retry quota exceeded, {} available, {} "
                       "requested, ",
                       state_->quota.available(), cost));
    }
    heldTokens = cost;
    auto delay = backoffDelay(attemptNumber, config_.timing.random(), config_.retry.maxBackoff);
    try {
      config_.timing.sleep(ctx, delay);
    } catch (const Error& e) {
      throw fail(Error("request canceled, ", e));
    }
  }
}

}  // namespace vorn::aws
