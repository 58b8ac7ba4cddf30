// Each EC2 action vorn sends, tried with DryRun=true and built by the same
// code the real command uses, so that a tag condition in the caller's
// policy is tried too. EC2 then answers DryRunOperation (allowed) or
// UnauthorizedOperation (refused) and changes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "cloud/session.h"

namespace vorn {

struct Findings;

// What the actions are tried on: the region's default network and image,
// and one of vorn's own instances, security groups and key pairs where the
// region has them (an action on an existing resource cannot be tried
// without one).
struct ProbeTargets {
  std::string vpcID;
  std::string subnetID;
  std::string imageID;
  std::string defaultGroupID;
  std::optional<ManagedInstance> instance;
  std::string groupID;  // "" when vorn has none here
  std::string keyName;  // "" when vorn has none here
  std::string keyDeploymentID;
};

// Finds vorn's resources in the region for `found`'s network and image.
ProbeTargets findProbeTargets(const Context& ctx, const AWS& aws, const std::string& vpcID,
                              const std::string& subnetID, const std::string& imageID);

struct ProbeOutcome {
  // untried: there is nothing to try it on; unanswered: the question went
  // out, but no yes or no came back (an error, throttling, the network).
  enum class Kind { allowed, refused, untried, unanswered };
  Kind kind = Kind::untried;
  // refused: the encoded authorization message, if EC2 sent one;
  // untried, unanswered: why the action could not be tried.
  std::string detail;
};

// Tries `action` ("ec2:RunInstances"): an EC2 action through `dryRun`, a
// session from AWS::dryRun(), which keeps it from changing anything; a
// read of another service ("ssm:GetParameter") once through `aws`, kept
// small, and not again where an earlier check in `found` made it.
ProbeOutcome probeAction(const Context& ctx, const AWS& aws, const AWS& dryRun,
                         std::string_view action, const ProbeTargets& targets, Findings& found);

}  // namespace vorn
