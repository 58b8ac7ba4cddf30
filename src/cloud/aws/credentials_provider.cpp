/*
 * Holds one mutex across the freshness check and the fetch, and empties the slot before fetching,
 * so an error leaves nothing cached.
 */
#include "cloud/aws/credentials_provider.h"

namespace vorn::aws {

CredentialsProvider::CredentialsProvider(Fetch fetch, Clock now)
    : fetch_(std::move(fetch)), now_(std::move(now)) {}

Credentials CredentialsProvider::retrieve(const Context& ctx) {
  std::lock_guard lock(mutex_);
  bool fresh = cached_ && (!cached_->expiration || *cached_->expiration - refreshWindow > now_());
  if (!fresh) {
    cached_.reset();
    cached_ = fetch_(ctx);
  }
  return *cached_;
}

}  // namespace vorn::aws
