#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "artifacts/sheet.h"
#include "base/files.h"
#include "base/shell_quote.h"
#include "cloud/tags.h"
#include "launch/all_servers_refresh.h"
#include "launch/cdn_teardown.h"
#include "launch/launch.h"
#include "launch/record_sync.h"

namespace vorn {

namespace {

// The record of `id` in `region`, when it can be read and its file and ID
// agree. A record that cannot be read, or that describes the deployment in
// another region, is never removed.
std::optional<Deployment> localRecord(const std::string& id, const std::string& region,
                                      const Progress& progress) {
  std::optional<Deployment> record;
  try {
    record = LoadDeploymentIfExists(id);
  } catch (const Error& e) {
    progress.emit("warning: {}", e.message());
    return std::nullopt;
  }
  if (record && !record->Region.empty() && record->Region != region) {
    progress.emit("warning: the local record of {} is for {}; it stays", id, record->Region);
    return std::nullopt;
  }
  return record;
}

// What a teardown could not remove, for the operator and the retry.
struct Remains {
  std::vector<std::string> items;
  bool groupInUse = false;

  void add(std::string what, const Error& e, const Progress& progress) {
    progress.emit("warning: {}", e.message());
    items.push_back(std::move(what));
  }
};

void deleteGroups(const Context& ctx, const AWS& aws, const DeploymentResources& found,
                  Remains& remains, const Progress& progress) {
  for (const std::string& groupID : found.SecurityGroupIDs) {
    try {
      aws.DeleteSecurityGroup(ctx, groupID);
      progress.emit("security group {} deleted", groupID);
    } catch (const Error& e) {
      const ServiceFault* fault = e.serviceFault();
      remains.groupInUse = remains.groupInUse || (fault && fault->code == "DependencyViolation");
      remains.add("security group " + groupID, e, progress);
    }
  }
}

// A group still in use means an instance runs with it: its key pair stays.
void deleteKeyPairs(const Context& ctx, const AWS& aws, const std::string& deploymentID,
                    const DeploymentResources& found, Remains& remains, const Progress& progress) {
  for (const KeyPairRef& pair : found.KeyPairs) {
    if (remains.groupInUse) {
      remains.items.push_back("key pair " + pair.Name);
      continue;
    }
    try {
      aws.DeleteKeyPair(ctx, pair.Name, deploymentID);
      progress.emit("key pair {} deleted", pair.Name);
    } catch (const Error& e) {
      remains.add("key pair " + pair.Name, e, progress);
    }
  }
}

// Only the key file a launch writes is removed: "vorn-<id>.pem" in the
// state directory, whatever path a hand-edited record names.
void removeKeyFile(const Deployment& record, const Progress& progress) {
  if (record.KeyPath.empty()) return;
  std::string own = joinPath(StateDir(), resourceName(record.ID) + ".pem");
  if (record.KeyPath != own) {
    progress.emit("warning: leaving {}: not this deployment's key file", record.KeyPath);
    return;
  }
  removeFileIfExists(own);
}

// The sheet and client file that the launch and `creds --write` put in the
// state directory; copies written elsewhere stay, as does anything there
// under those names that is not a plain file.
void removeClientFiles(const std::string& id) {
  ArtifactPaths paths = artifactPaths(StateDir(), id);
  removeRegularFileIfExists(paths.credPath);
  removeRegularFileIfExists(paths.singboxPath);
}

void forgetLocally(const std::optional<Deployment>& record, bool keepState,
                   const Progress& progress) {
  if (!record) return;
  try {
    removeKeyFile(*record, progress);
    if (keepState) return;
    removeClientFiles(record->ID);
    DeleteDeployment(record->ID);
  } catch (const Error& e) {
    progress.emit("warning: {}", e.message());
    return;
  }
  refreshAllServers(progress);
}

// The CDN route's distribution, from the record: what the instance's tags
// could tell is gone with the instance. Disabled before the groups and key
// pairs go, so that CloudFront deploys the change meanwhile; "" when there
// is nothing to delete.
std::string startDistributionTeardown(const Context& ctx, const Distributions& distributions,
                                      std::optional<Deployment>& record, Remains& remains,
                                      const Progress& progress) {
  if (!record || !record->Cdn) return "";
  try {
    return disableDistribution(ctx, distributions, *record, progress);
  } catch (const Error& e) {
    const std::string& id = record->Cdn->DistributionID;
    remains.add(id.empty() ? "CloudFront distribution" : "CloudFront distribution " + id, e,
                progress);
    return "";
  }
}

void finishDistributionTeardown(const Context& ctx, const Distributions& distributions,
                                const std::string& id, const std::string& deploymentID,
                                std::chrono::nanoseconds timeout, Remains& remains,
                                const Progress& progress) {
  if (id.empty()) return;
  try {
    if (deleteDisabledDistribution(ctx, distributions, id, deploymentID, timeout, progress)) {
      return;
    }
    remains.items.push_back("CloudFront distribution " + id);
  } catch (const Error& e) {
    remains.add("CloudFront distribution " + id, e, progress);
  }
}

}  // namespace

void Teardown(const Context& ctx, const AWS& aws, const ManagedInstance& target,
              std::chrono::nanoseconds timeout, bool keepState, const Progress& progress,
              const std::function<void()>& onTerminated) {
  const std::string& id = target.DeploymentID;
  if (!target.InstanceID.empty()) {
    progress.emit("terminating {} ({})", target.InstanceID, id);
    aws.TerminateInstance(ctx, target.InstanceID, timeout);
    progress.emit("instance terminated");
    if (onTerminated) onTerminated();
  }
  if (id.empty()) {
    progress.emit("no local record; its security group and key pair may remain");
    return;
  }
  std::optional<Deployment> record = localRecord(id, aws.Region, progress);
  DeploymentResources found = aws.FindDeployment(ctx, id);
  Remains remains;
  const ManagedInstance* current = found.current();
  if (record && current != nullptr) {
    try {
      completeRecord(*record, *current);
    } catch (const Error& e) {
      progress.emit("warning: {}", e.message());
    }
  }
  // Another instance of the deployment (one this teardown was not given)
  // still needs the record.
  if (current != nullptr && current->State != "terminated" &&
      current->InstanceID != target.InstanceID) {
    remains.items.push_back("instance " + current->InstanceID);
  }
  Distributions distributions(aws);
  std::string distributionID =
      startDistributionTeardown(ctx, distributions, record, remains, progress);
  deleteGroups(ctx, aws, found, remains, progress);
  deleteKeyPairs(ctx, aws, id, found, remains, progress);
  finishDistributionTeardown(ctx, distributions, distributionID, id, timeout, remains, progress);
  if (remains.items.empty()) {
    forgetLocally(record, keepState, progress);
    return;
  }
  std::string list = fmt::format("{}", fmt::join(remains.items, ", "));
  if (record) progress.emit("local record kept");
  // The ID may come from a cloud tag: quoted, the command stays one command.
  throw errorf("{} remain of deployment {}; run 'vorn down {}' again", list, id, shellQuote(id));
}

}  // namespace vorn
