// The cloud side of a server's CDN route: the origin port open to
// CloudFront alone, the distribution in front of the instance's DNS name,
// and the instance tag through which the box learns the distribution's
// domain. Shared by the launch, `vorn cdn` and `reip`.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "artifacts/state.h"
#include "base/context.h"
#include "base/error.h"
#include "base/port_range.h"
#include "cloud/distribution.h"
#include "cloud/session.h"
#include "launch/progress.h"

namespace vorn {

// The description of the origin port's inbound rule.
inline constexpr const char* cdnOriginRuleDescription = "CloudFront to the CDN origin";

// Whether the origin's rule, weighing `prefixList`'s MaxEntries, fits the
// 60-rule quota beside the proxy's rules in the server's own group.
bool originRuleFitsProxyGroup(const ManagedPrefixList& prefixList, const ExtraPorts& extra);

// Opens the origin port to CloudFront's origin-facing prefix list before
// the instance exists: in `proxyGroupID` when the rule fits there, else in
// a second group "vorn-<id>-cdn", whose ID it returns ("" when none was
// needed), after handing it to `ownGroup` the moment it exists.
std::string openCdnOrigin(const Context& ctx, const AWS& aws, const std::string& deploymentID,
                          const std::string& proxyGroupID, const std::string& vpcID,
                          const ExtraPorts& extra,
                          const std::function<void(const std::string&)>& ownGroup,
                          const Progress& progress);

// What the distribution of `record` is made of, its origin at `originDomain`.
DistributionSpec cdnDistributionSpec(const Deployment& record, const std::string& originDomain);

// Tags the record's instance with its distribution's domain, through which
// the box learns under which name to serve the subscription.
void tagCdnDomain(const Context& ctx, const AWS& aws, const Deployment& record);

// The progress lines for a CDN route that could not be set up or moved:
// the error, its cause and fix where one is known, and what still works.
void warnCdnFailure(const Progress& progress, const Error& e, const std::string& stillWorks,
                    const std::string& deploymentID);

// "deployed", or "deploying (CloudFront takes a few minutes)", and
// "disabled" for one that is.
std::string describeState(const ManagedDistribution& distribution);

}  // namespace vorn
