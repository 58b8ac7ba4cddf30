// Undoes what a launch made before its instance existed.
#pragma once

#include <string>

#include "cli/launch/progress.h"
#include "cloud/session.h"

namespace vorn {

// Armed from the moment the security group exists. Unless disarmed, the
// destructor (so also an exception or an interrupt unwinding the launch)
// deletes the key pair the launch made, its key file, then the security
// group. It runs on a context of its own, not the run's, because the
// interrupt that ended the launch must not stop the cleanup.
class LaunchRollback {
 public:
  static constexpr std::chrono::seconds timeout{120};

  LaunchRollback(const AWS& aws, std::string groupID, const Progress& progress);
  ~LaunchRollback();
  LaunchRollback(const LaunchRollback&) = delete;
  LaunchRollback& operator=(const LaunchRollback&) = delete;

  void ownKeyPair(std::string name) { keyName_ = std::move(name); }
  void ownKeyFile(std::string path) { keyPath_ = std::move(path); }
  // The instance exists: nothing is undone any more.
  void disarm() { armed_ = false; }

 private:
  void undo() const;

  const AWS& aws_;
  std::string groupID_;
  const Progress& progress_;
  std::string keyName_;
  std::string keyPath_;
  bool armed_ = true;
};

}  // namespace vorn
