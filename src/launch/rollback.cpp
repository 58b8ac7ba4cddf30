#include "launch/rollback.h"

#include <fmt/format.h>

#include "artifacts/state.h"
#include "base/files.h"

namespace vorn {

LaunchRollback::LaunchRollback(const Context& ctx, const AWS& aws, std::string deploymentID,
                               std::string groupID, const Progress& progress)
    : cleanup_(ctx.cleanup()),
      aws_(aws),
      deploymentID_(std::move(deploymentID)),
      groupID_(std::move(groupID)),
      progress_(progress) {}

LaunchRollback::~LaunchRollback() {
  if (!armed_) return;
  try {
    undo();
  } catch (...) {
    // A destructor must not throw; undo() reports what it could not do.
  }
}

void LaunchRollback::keepAll(const std::string& why) {
  armed_ = false;
  progress_.emit("warning: {}", why);
  sayKept();
}

void LaunchRollback::sayKept() const {
  progress_.emit(
      "kept the record, key pair and {} of deployment {}: an instance may exist; "
      "check with 'vorn list', remove everything with 'vorn down {}'",
      originGroupID_.empty() ? "security group " + groupID_
                             : fmt::format("security groups {} and {}", groupID_, originGroupID_),
      deploymentID_, deploymentID_);
}

void LaunchRollback::undo() const {
  Context cleanup = cleanup_.withTimeout(timeout);
  for (const std::string& group : {originGroupID_, groupID_}) {
    if (group.empty()) continue;
    progress_.emit("rolling back security group {}", group);
    try {
      aws_.DeleteSecurityGroup(cleanup, group);
    } catch (const Error& e) {
      progress_.emit("warning: {}", e.message());
      sayKept();
      return;
    }
  }
  // The key pair, its file and the record are worth nothing without the
  // instance.
  if (!keyName_.empty()) {
    try {
      aws_.DeleteKeyPair(cleanup, keyName_, deploymentID_);
    } catch (const Error& e) {
      progress_.emit("warning: {}", e.message());
      progress_.emit(
          "kept the record and key pair {} of deployment {}: remove them with 'vorn down {}'",
          keyName_, deploymentID_, deploymentID_);
      return;
    }
  }
  try {
    if (!keyPath_.empty()) removeFileIfExists(keyPath_);
    if (ownsRecord_) DeleteDeployment(deploymentID_);
  } catch (const Error& e) {
    progress_.emit("warning: {}", e.message());
  }
}

}  // namespace vorn
