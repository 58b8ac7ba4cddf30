// `up --cdn --wait`: after the proxy, the wait for the distribution.
#pragma once

#include "artifacts/state.h"
#include "base/context.h"
#include "base/duration.h"
#include "cloud/session.h"

namespace vorn {

// Waits up to `timeout` until the record's distribution is deployed,
// asking CloudFront every half minute (the session's clock). The server
// stands whatever happens: a time-out or a failure is a warning. A record
// without a distribution waits for nothing.
void waitForDistributionOrWarn(const Context& ctx, const AWS& session, const Deployment& record,
                               Duration timeout);

}  // namespace vorn
