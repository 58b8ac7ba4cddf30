#include "cloud/aws/retry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn::aws {

namespace {

using namespace std::chrono_literals;

constexpr std::array<std::string_view, 14> throttlingCodes = {
    "Throttling",
    "ThrottlingException",
    "ThrottledException",
    "RequestThrottledException",
    "TooManyRequestsException",
    "ProvisionedThroughputExceededException",
    "TransactionInProgressException",
    "RequestLimitExceeded",
    "BandwidthLimitExceeded",
    "LimitExceededException",
    "RequestThrottled",
    "SlowDown",
    "PriorRequestNotComplete",
    "EC2ThrottledException",
};
constexpr std::array<std::string_view, 2> transientCodes = {"RequestTimeout",
                                                            "RequestTimeoutException"};
constexpr std::array<std::string_view, 3> clockSkewCodes = {"RequestTimeTooSkewed",
                                                            "RequestExpired", "RequestInTheFuture"};
constexpr std::array<std::string_view, 3> signatureCodes = {"InvalidSignatureException",
                                                            "SignatureDoesNotMatch", "AuthFailure"};
constexpr auto skewTolerance = 4min;

template <std::size_t N>
bool among(const std::array<std::string_view, N>& codes, std::string_view code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

bool isThrottlingCode(std::string_view code) { return among(throttlingCodes, code); }

bool isRetryableAnswer(int status, std::string_view code, std::chrono::nanoseconds clockSkew) {
  if (status == 500 || status == 502 || status == 503 || status == 504) return true;
  if (isThrottlingCode(code) || among(transientCodes, code) || among(clockSkewCodes, code)) {
    return true;
  }
  return among(signatureCodes, code) && (clockSkew > skewTolerance || clockSkew < -skewTolerance);
}

std::chrono::nanoseconds backoffDelay(int attempt, double random,
                                      std::chrono::nanoseconds maxBackoff) {
  // The last attempt number whose doubling still fits under maxBackoff.
  auto ceiling = static_cast<int>(std::log2(std::chrono::duration<double>(maxBackoff).count()));
  if (attempt > ceiling) return maxBackoff;
  std::chrono::duration<double> delay(random * std::ldexp(1.0, attempt));
  return std::chrono::duration_cast<std::chrono::nanoseconds>(delay);
}

bool RetryQuota::acquire(int cost) {
  std::lock_guard lock(mutex_);
  if (tokens_ < cost) return false;
  tokens_ -= cost;
  return true;
}

void RetryQuota::refund(int amount) {
  std::lock_guard lock(mutex_);
  tokens_ = std::min(capacity, tokens_ + amount);
}

int RetryQuota::available() const {
  std::lock_guard lock(mutex_);
  return tokens_;
}

}  // namespace vorn::aws
