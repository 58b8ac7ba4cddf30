// The SDKs' standard retry mode: which failures are worth another attempt,
// how long to wait before it, and the quota that stops retry storms.
#pragma once

#include <chrono>
#include <mutex>
#include <string_view>

namespace vorn::aws {

struct RetryOptions {
  int maxAttempts = 3;  // attempts in all, the first included
  std::chrono::nanoseconds maxBackoff = std::chrono::seconds(20);
};

bool isThrottlingCode(std::string_view code);

// Whether an answer with `status` and error `code` is worth another
// attempt: throttling, transient codes and 500/502/503/504 are; so are
// clock-skew refusals, and signature refusals while the measured
// `clockSkew` exceeds four minutes (the next attempt signs with it).
bool isRetryableAnswer(int status, std::string_view code, std::chrono::nanoseconds clockSkew);

// The pause after failed attempt `attempt` (1-based): random · 2^attempt
// seconds, or `maxBackoff` once 2^attempt seconds would pass it.
// `random` is uniform in [0, 1).
std::chrono::nanoseconds backoffDelay(int attempt, double random,
                                      std::chrono::nanoseconds maxBackoff);

// A token bucket shared by every call of one client: each retry takes
// tokens, each success gives some back, and an empty bucket means no
// more retries until calls succeed again. Thread-safe.
class RetryQuota {
 public:
  static constexpr int capacity = 500;
  static constexpr int retryCost = 5;
  static constexpr int timeoutCost = 10;
  static constexpr int successReward = 1;

  // Takes `cost` tokens; false, taking none, when fewer are left.
  bool acquire(int cost);
  // Gives `amount` tokens back, up to the capacity.
  void refund(int amount);
  int available() const;

 private:
  mutable std::mutex mutex_;
  int tokens_ = capacity;
};

}  // namespace vorn::aws
