// Credentials fetched when first needed and kept until shortly before they
// expire, so that a profile's command or role is not re-run for every call.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "base/context.h"
#include "cloud/aws/credentials.h"

namespace vorn::aws {

class CredentialsCache {
 public:
  using Fetch = std::function<Credentials(const Context&)>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // How long before their expiry credentials are fetched again.
  static constexpr auto refreshWindow = std::chrono::minutes(1);

  explicit CredentialsCache(Fetch fetch, Clock now = std::chrono::system_clock::now);

  // The cached credentials, or fresh ones from the fetch when there are none
  // yet or they expire within the refresh window. Safe from any thread;
  // concurrent callers wait for a single fetch. A failed fetch throws its
  // error and caches nothing.
  Credentials retrieve(const Context& ctx);

 private:
  Fetch fetch_;
  Clock now_;
  std::mutex mutex_;
  std::optional<Credentials> cached_;
};

}  // namespace vorn::aws
