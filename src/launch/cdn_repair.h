// `vorn cdn <id>`: creates or repairs the CDN route of a server launched
// with --cdn, from wherever a launch, a reip or a `down` left it.
#pragma once

#include <string>

#include "artifacts/state.h"
#include "base/context.h"
#include "cloud/distribution.h"
#include "cloud/session.h"
#include "launch/progress.h"

namespace vorn {

struct RepairedCdnRoute {
  Deployment record;  // saved, with the distribution's ID and domain
  ManagedDistribution distribution;
};

// Makes sure the origin's rule exists, finds the deployment's distribution
// (the record's, else by its tags) or creates it, points its origin at the
// instance's current DNS name, enables it again when a `down` that went no
// further disabled it, saves the record, tags the instance with the domain
// and rewrites the client files in the state directory. Each step that is
// done already is left alone, so it may run any number of times. Refused
// before any change for a record without a CDN route, and for a server that
// does not run: a stopped one is started by `reip`, a terminated one is
// finished by `down`.
RepairedCdnRoute RepairCdnRoute(const Context& ctx, const AWS& aws, const std::string& deploymentID,
                                const Progress& progress = {});

}  // namespace vorn
