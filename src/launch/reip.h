// A new public address for a running server, with the same keys: stopping
// and starting an instance makes EC2 hand it a new address, and nothing
// else about the deployment changes.
#pragma once

#include <optional>
#include <string>

#include "artifacts/sheet.h"
#include "artifacts/state.h"
#include "base/context.h"
#include "cloud/session.h"
#include "launch/progress.h"

namespace vorn {

struct Readdressed {
  Deployment record;                         // saved, with the new address
  ArtifactPaths files;                       // in the state directory
  std::optional<ArtifactPaths> outDirFiles;  // the copies asked for in another directory
};

// Stops the deployment's instance, waits until it is stopped, starts it,
// waits until it runs, saves its new address in the record and rewrites the
// two client files in the state directory, and in `outDir` when it is not
// empty. Begins wherever the instance is (running, stopping, stopped,
// pending), so a run that ended part-way is finished by the next one. Only
// an instance tagged as ours with the deployment's ID is touched; a
// terminated or shutting-down one, or none, is refused before anything
// changes, and so is a second run for the same deployment while one is
// under way on this machine.
//
// The record keeps the old address until the new one is known. A failure
// or interrupt part-way throws with the state the instance was left in and
// "run 'vorn reip <id>' again to finish the job". An instance that comes
// back at the address it left (an Elastic IP stays with it) throws, after
// the record and the files are brought up to date, saying the address did
// not change.
Readdressed Reip(const Context& ctx, const AWS& aws, const std::string& deploymentID,
                 const Progress& progress = {}, const std::string& outDir = "");

}  // namespace vorn
