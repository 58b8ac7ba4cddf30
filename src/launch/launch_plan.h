// Everything one launch does, decided before its first call to the cloud:
// Launch carries a plan out, the dry run prints it. An option of `up` reaches
// the record, the server and the request from here alone.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "artifacts/state.h"
#include "base/timestamp.h"
#include "billing/prices.h"
#include "cloud/session.h"
#include "launch/launch_options.h"
#include "payload/secrets.h"
#include "payload/ssh_host_key.h"

namespace vorn {

struct LaunchPlan {
  LaunchOptions options;
  // The record as the launch saves it ahead of RunInstances, secrets
  // included, less what the cloud hands out: the security group, a created
  // key pair, the instance and its address.
  Deployment record;
  // The RunInstances request, user data included. The launch fills in what
  // it learns: the image (unless --ami named it), the subnet (unless
  // --subnet did), the security group and a created key pair.
  LaunchSpec request;
  // "arm64" or "amd64", the architecture of the image to resolve.
  std::string arch;

  // The SSM parameter that names the image when no --ami is given.
  std::string imageParameter() const;
  // The cost line ("about $57.32/month ..." or "price unknown (...)"),
  // with CloudFront's rate when the launch has --cdn: `cdnPrices` is asked
  // then alone.
  std::string estimate(const PriceLookup& prices,
                       const std::function<CdnPriceLookup()>& cdnPrices) const;
};

// What a plan is made of beside the options: where, when, and the random
// parts, each given so that one plan can be made again.
struct PlanInputs {
  std::string region;
  Timestamp now;
  std::string deploymentID;
  std::function<Secrets(std::string_view sni)> newSecrets;
  std::function<CdnSecrets()> newCdnSecrets = NewCdnSecrets;
  std::function<std::string()> newXHTTPPath = NewXHTTPPath;
  std::function<SSHHostKey()> newSSHHostKey = NewSSHHostKey;
};

// Throws Validate's usage error for an option out of range, before anything
// else, then BuildUserData's and the secrets' errors.
LaunchPlan PlanLaunch(const LaunchOptions& options, const PlanInputs& inputs);

// PlanLaunch in `region`, now, with a fresh deployment ID and secrets.
LaunchPlan PlanLaunch(const LaunchOptions& options, const std::string& region);

// The request for `o` of deployment `deploymentID` with `userData`, as far
// as the options alone tell it: no image without --ami, no subnet without
// --subnet, no security group, no key pair but --key-name's.
LaunchSpec plannedRequest(const LaunchOptions& o, const std::string& deploymentID,
                          std::string userData, std::string expiresAt);

}  // namespace vorn
