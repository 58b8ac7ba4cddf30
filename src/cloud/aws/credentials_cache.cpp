/*
 * Checks freshness and fetches under one mutex, so callers that arrive during a fetch wait and
 * then share its result.
 */
#include "cloud/aws/credentials_cache.h"

namespace vorn::aws {

CredentialsCache::CredentialsCache(Fetch fetch, Clock now)
    : fetch_(std::move(fetch)), now_(std::move(now)) {}

Credentials CredentialsCache::retrieve(const Context& ctx) {
  std::lock_guard lock(mutex_);
  // The window is added to the current time because subtracting it from an expiry of
  // time_point::min() would overflow.
  bool fresh = cached_ && (!cached_->expiration || *cached_->expiration > now_() + refreshWindow);
  if (!fresh) {
    cached_.reset();
    cached_ = fetch_(ctx);
  }
  return *cached_;
}

}  // namespace vorn::aws
