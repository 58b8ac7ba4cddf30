#include <optional>

#include "base/files.h"
#include "cli/launch/launch.h"

namespace vorn {

namespace {

std::optional<Deployment> localRecord(const std::string& id) {
  if (id.empty()) return std::nullopt;
  try {
    return LoadDeployment(id);
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Only a key pair vorn made is deleted; its file goes even when the
// deletion fails, since the key is useless once the instance is gone.
void removeOwnedKey(const Context& ctx, const AWS& aws, const Deployment& record,
                    const Progress& progress) {
  if (!record.KeyOwned || record.KeyName.empty()) return;
  try {
    aws.DeleteKeyPair(ctx, record.KeyName);
    progress.emit("key pair {} deleted", record.KeyName);
  } catch (const Error& e) {
    progress.emit("warning: {}", e.message());
  }
  if (record.KeyPath.empty()) return;
  try {
    removeFileIfExists(record.KeyPath);
  } catch (const Error&) {
  }
}

}  // namespace

void Teardown(const Context& ctx, const AWS& aws, const ManagedInstance& target,
              std::chrono::nanoseconds timeout, bool keepState, const Progress& progress) {
  progress.emit("terminating {} ({})", target.InstanceID, target.DeploymentID);
  aws.TerminateInstance(ctx, target.InstanceID, timeout);
  progress.emit("instance terminated");

  std::optional<Deployment> record = localRecord(target.DeploymentID);
  if (!record) {
    progress.emit("no local record; its security group and key pair may remain");
    return;
  }
  std::optional<Error> groupError;
  if (!record->SecurityGroupID.empty()) {
    try {
      aws.DeleteSecurityGroup(ctx, record->SecurityGroupID);
      progress.emit("security group {} deleted", record->SecurityGroupID);
    } catch (const Error& e) {
      progress.emit("warning: {}", e.message());
      groupError = e;
    }
  }
  removeOwnedKey(ctx, aws, *record, progress);
  if (!keepState) {
    try {
      DeleteDeployment(record->ID);
    } catch (const Error& e) {
      progress.emit("warning: {}", e.message());
    }
  }
  if (groupError) throw *groupError;
}

}  // namespace vorn
