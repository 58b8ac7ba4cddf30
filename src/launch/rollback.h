// Undoes what a launch made before its instance existed.
#pragma once

#include <string>

#include "base/context.h"
#include "cloud/session.h"
#include "launch/progress.h"

namespace vorn {

// Armed from the moment the security group exists. Unless disarmed, the
// destructor (so also an exception or an interrupt unwinding the launch)
// deletes the security groups and then what the launch owns: its key pair,
// the key file and the record. It works under the run's clean-up context
// (see Context::cleanup), because the interrupt that ended the launch must
// not stop it, while a second one may.
//
// A group that cannot be deleted may be held by an instance that a lost
// answer hid: then nothing else is deleted either, so that instance keeps
// its record and keys, and the operator is told how to check and finish.
class LaunchRollback {
 public:
  static constexpr std::chrono::seconds timeout{120};

  LaunchRollback(const Context& ctx, const AWS& aws, std::string deploymentID, std::string groupID,
                 const Progress& progress);
  ~LaunchRollback();
  LaunchRollback(const LaunchRollback&) = delete;
  LaunchRollback& operator=(const LaunchRollback&) = delete;

  // The second group, which holds the CDN origin's rule; deleted first.
  void ownOriginGroup(std::string groupID) { originGroupID_ = std::move(groupID); }
  void ownKeyPair(std::string name) { keyName_ = std::move(name); }
  void ownKeyFile(std::string path) { keyPath_ = std::move(path); }
  void ownRecord() { ownsRecord_ = true; }
  // The instance exists: nothing is undone any more.
  void disarm() { armed_ = false; }
  // An instance may exist: nothing is undone, and the operator is told why
  // and what to run.
  void keepAll(const std::string& why);

 private:
  void undo() const;
  void sayKept() const;

  Context cleanup_;
  const AWS& aws_;
  std::string deploymentID_;
  std::string groupID_;
  std::string originGroupID_;
  const Progress& progress_;
  std::string keyName_;
  std::string keyPath_;
  bool ownsRecord_ = false;
  bool armed_ = true;
};

}  // namespace vorn
