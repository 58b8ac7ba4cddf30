// The launch pipeline and its counterpart, shared by the command line and
// the interface. Both report their steps through a Progress and throw Error.
#pragma once

#include <chrono>

#include "artifacts/state.h"
#include "base/context.h"
#include "cli/launch/launch_options.h"
#include "cli/launch/progress.h"
#include "cloud/session.h"

namespace vorn {

// Creates one deployment in `aws`'s region and returns its saved record,
// public IP included. A failure before the instance exists removes what the
// launch made (key pair, key file, security group) and throws. Once the
// instance exists nothing is undone: its record is saved before anything
// else can fail, so no instance is left without one; a later failure
// (the wait for the running state, the second save) throws with that
// record on disk.
Deployment Launch(const Context& ctx, const AWS& aws, LaunchOptions options,
                  const Progress& progress = {});

// Terminates `target` (after checking its management tag on the live
// instance) and then removes its security group, the key pair vorn made and
// its key file, and, unless `keepState`, its record. Steps after the
// termination go on past each other's failures; only a security group that
// could not be deleted is thrown, the rest are warnings.
void Teardown(const Context& ctx, const AWS& aws, const ManagedInstance& target,
              std::chrono::nanoseconds timeout, bool keepState, const Progress& progress = {});

}  // namespace vorn
