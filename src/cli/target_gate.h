// The REALITY target check that `up` runs before it calls the cloud.
#pragma once

#include <ostream>
#include <string>

#include "base/context.h"

namespace vorn {

// For a target other than the default, runs the check against `region`'s
// ranges and writes it to `out`. Throws a usage error when a hard
// requirement fails, unless `force`.
void checkTargetBeforeLaunch(const Context& ctx, const std::string& sni, const std::string& region,
                             bool force, std::ostream& out);

}  // namespace vorn
