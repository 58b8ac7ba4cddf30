// The checks of `vorn doctor`, in the order they run. Each asks, never
// changes: reads, and EC2 requests sent with DryRun=true. Each returns its
// line of the checklist; only an interrupt is thrown.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "cloud/session.h"
#include "doctor/check.h"

namespace vorn {

// A region every account has enabled, to ask about the account when the
// checked region may not be.
inline constexpr const char* alwaysEnabledRegion = "us-east-1";

// What the account's distributions read answered: whether it has any, or
// what the read met.
struct DistributionsAnswer {
  bool any = false;
  std::optional<Error> failure;
};

// What the checks learn on the way, for the checks after them.
struct Findings {
  bool credentialsWork = false;
  // How far AWS's clock is ahead of ours; unset when no answer came.
  std::optional<std::chrono::nanoseconds> clockSkew;
  bool regionUsable = false;
  std::string vpcID;     // "" when the network check failed
  std::string subnetID;  // of the default VPC
  std::string imageID;   // "" when the image check failed
  // Read once for the permission probe and the CloudFront check; unset
  // until one of them asks.
  std::optional<DistributionsAnswer> distributions;
};

CheckResult checkCredentials(const Context& ctx, const AWS& aws, Findings& found);
CheckResult checkClock(const Findings& found);
CheckResult checkRegion(const Context& ctx, const AWS& aws, Findings& found);
CheckResult checkNetwork(const Context& ctx, const AWS& aws, Findings& found);
CheckResult checkImage(const Context& ctx, const AWS& aws, Findings& found);
CheckResult checkPermissions(const Context& ctx, const AWS& aws, Findings& found);
CheckResult checkCloudFront(const Context& ctx, const AWS& aws, Findings& found);
CheckResult checkQuota(const Context& ctx, const AWS& aws);
CheckResult checkLocalState();

// found.distributions, read now unless an earlier check read it. Throws
// only the run's interrupt.
const DistributionsAnswer& accountDistributions(const Context& ctx, const AWS& aws,
                                                Findings& found);

// AWS's clock is further from ours than a signature may be (5 minutes).
bool clockTooFarOff(const Findings& found);

// The innermost message of `e`'s cause chain: the service's own words, or
// the source's reason, without the layers of context.
std::string rootMessage(const Error& e);

// Throws `e` again when it is the run's interrupt, which ends the checks.
void rethrowIfInterrupt(const Error& e);

}  // namespace vorn
