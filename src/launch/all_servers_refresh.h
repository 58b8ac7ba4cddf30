// Keeps the client file for every server current after a launch, a new
// address or a teardown.
#pragma once

#include "launch/progress.h"

namespace vorn {

// Rewrites sing-box-all.json in the state directory when it exists and
// reports what it did; a failure is reported as a warning, never the
// operation's own, which has succeeded by then.
void refreshAllServers(const Progress& progress);

}  // namespace vorn
