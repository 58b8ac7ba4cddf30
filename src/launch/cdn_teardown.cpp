#include "launch/cdn_teardown.h"

#include "base/duration.h"

namespace vorn {

namespace {

// The recorded distribution, else the one found by the deployment's tags,
// written ahead into the record.
std::string distributionOf(const Context& ctx, const Distributions& distributions,
                           Deployment& record, const Progress& progress) {
  CdnRoute& route = *record.Cdn;
  if (!route.DistributionID.empty()) return route.DistributionID;
  std::optional<ManagedDistribution> found = distributions.Find(ctx, record.ID);
  if (!found) return "";
  route.DistributionID = found->ID;
  route.Domain = found->DomainName;
  try {
    record.Save();
  } catch (const Error& e) {
    progress.emit("warning: {}", e.message());
  }
  return found->ID;
}

}  // namespace

std::string disableDistribution(const Context& ctx, const Distributions& distributions,
                                Deployment& record, const Progress& progress) {
  std::string id = distributionOf(ctx, distributions, record, progress);
  if (id.empty()) return "";
  try {
    if (distributions.Disable(ctx, id, record.ID).Enabled) return id;
  } catch (const Error& e) {
    if (!e.hasFaultCode("NoSuchDistribution")) throw;
    progress.emit("CloudFront distribution {} already gone", id);
    return "";
  }
  progress.emit("CloudFront distribution {} disabled", id);
  return id;
}

bool deleteDisabledDistribution(const Context& ctx, const Distributions& distributions,
                                const std::string& id, const std::string& deploymentID,
                                std::chrono::nanoseconds timeout, const Progress& progress) {
  DistributionDeletion deletion = DistributionDeletion::AlreadyGone;
  try {
    progress.emit("waiting for CloudFront to deploy the disabled distribution {}", id);
    if (!distributions.WaitForDeployed(ctx, id, timeout).deployed()) {
      progress.emit(
          "warning: CloudFront distribution {} is still deploying after {}; CloudFront deletes "
          "it only once deployed",
          id, formatDuration(timeout));
      return false;
    }
    deletion = distributions.Delete(ctx, id, deploymentID);
  } catch (const Error& e) {
    if (!e.hasFaultCode("NoSuchDistribution")) throw;
  }
  if (deletion == DistributionDeletion::Deleted) {
    progress.emit("CloudFront distribution {} deleted", id);
  } else if (deletion != DistributionDeletion::AlreadyGone) {
    progress.emit("warning: CloudFront distribution {} not deleted: {}", id, describe(deletion));
    return false;
  }
  return true;
}

}  // namespace vorn
