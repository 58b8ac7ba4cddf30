// The launch pipeline and its counterpart, shared by the command line and
// the interface. Both report their steps through a Progress and throw Error.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "artifacts/state.h"
#include "base/context.h"
#include "base/error.h"
#include "cloud/session.h"
#include "launch/launch_plan.h"
#include "launch/progress.h"

namespace vorn {

// What a launch leaves once its instance runs.
struct LaunchResult {
  // The deployment, public IP included; whole even when its file is not.
  Deployment record;
  // The last save's failure, "instance <id> launched but saving its record
  // failed: ...": the file on disk then lacks the instance or its address,
  // and `record` is the one full copy.
  std::optional<Error> unsaved;
};

// Carries out `plan` through `aws`, which works in the plan's region. The
// record, secrets and all, is saved before RunInstances, so no instance can
// exist without one, whatever ends the process. A failure before the
// instance exists removes what the launch made (security group, key pair,
// key file, record; see LaunchRollback) and throws; when it cannot be told
// whether the instance exists, or the group cannot be deleted, everything
// is kept and the progress says so. Once the instance exists nothing is
// undone: a failed save goes on to the end and comes back as `unsaved`; a
// failure of the wait for the running state or an address that is not IPv4
// throws with the record on disk; an interrupt then carries
// leftRunningNotice as its notice.
LaunchResult Launch(const Context& ctx, const AWS& aws, const LaunchPlan& plan,
                    const Progress& progress = {});

// Terminates `target` (after checking its management tag on the live
// instance; a target without an instance ID is a deployment whose instance
// is gone) and then removes every security group and key pair the cloud
// shows tagged with its deployment ID, then the key file the launch wrote
// and, unless `keepState`, the record (only one whose file name and ID
// agree, and of this region). A record with a CDN route has its
// distribution disabled before the groups go and deleted last, once
// CloudFront has deployed the disable, waiting up to `timeout` for that.
// Steps after the termination go on past each other's failures; while a key
// pair is held by a group in use, or anything remains (a distribution still
// deploying included), the key file and record stay and the error names
// what remains, so that running it again finishes the job. `onTerminated`
// runs once the termination is confirmed, so that a caller can tell what a
// later failure or an interrupt left billed.
void Teardown(const Context& ctx, const AWS& aws, const ManagedInstance& target,
              std::chrono::nanoseconds timeout, bool keepState, const Progress& progress = {},
              const std::function<void()>& onTerminated = {});

}  // namespace vorn
