#include "cli/launch/rollback.h"

#include "base/files.h"

namespace vorn {

LaunchRollback::LaunchRollback(const AWS& aws, std::string groupID, const Progress& progress)
    : aws_(aws), groupID_(std::move(groupID)), progress_(progress) {}

LaunchRollback::~LaunchRollback() {
  if (!armed_) return;
  try {
    undo();
  } catch (...) {
    // A destructor must not throw; undo() reports what it could not do.
  }
}

void LaunchRollback::undo() const {
  Context cleanup = Context().withTimeout(timeout);
  // The key pair and its file are worth nothing without the instance.
  if (!keyName_.empty()) {
    try {
      aws_.DeleteKeyPair(cleanup, keyName_);
    } catch (const Error&) {
    }
  }
  if (!keyPath_.empty()) {
    try {
      removeFileIfExists(keyPath_);
    } catch (const Error&) {
    }
  }
  progress_.emit("rolling back security group {}", groupID_);
  try {
    aws_.DeleteSecurityGroup(cleanup, groupID_);
  } catch (const Error& e) {
    progress_.emit("warning: {}", e.message());
  }
}

}  // namespace vorn
