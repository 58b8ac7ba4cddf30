// What the cloud tells of a deployment's server beside what its listeners
// answer: whether its instance still runs, and what its console reports.
#pragma once

#include <optional>
#include <string>

#include "base/context.h"
#include "base/timestamp.h"
#include "cloud/session.h"
#include "launch/provision_report.h"

namespace vorn {

struct ServerState {
  // The deployment's current instance; nullopt when the cloud has none.
  std::optional<ManagedInstance> instance{};
  // The console's report; read only while the instance is pending or running.
  std::optional<ProvisionReport> provisioning{};
  // Whether the install reached the cover site, from the same console.
  std::optional<CoverSiteReport> coverSite{};

  // No instance, or one that is stopping, stopped, shutting down or
  // terminated: nothing answers at its old address.
  bool down() const;
};

// Two calls at most: the deployment's instances, then the console of a
// live one. Throws the cloud's errors.
ServerState LookUpServer(const Context& ctx, const AWS& session, const std::string& deploymentID);

// Why a server of deployment `id` in `region` that is down() answers
// nothing, and what to do about it, as an error message. `now` tells
// whether the instance's expiry has passed.
std::string downReason(const ServerState& server, const std::string& id, const std::string& region,
                       const Timestamp& now);

// The instance is gone for good or on its way there.
bool isTerminating(const ManagedInstance& instance);

}  // namespace vorn
