// Which region a command about one deployment works in.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "cloud/session.h"  // defaultRegion

namespace vorn {

// `flagRegion` when the operator gave --region; otherwise the region of the
// local record named `deploymentID`, when one can be read and names a
// region; otherwise the default region. Never throws.
std::string deploymentRegion(const std::optional<std::string>& flagRegion,
                             const std::string& deploymentID);

// "no vorn-tagged instance matches <target> in <region> (check 'vorn
// list')", followed by why the record named `target` cannot be read when
// there is one: then the region was a guess.
Error noInstanceMatches(const std::string& target, const std::string& region);

}  // namespace vorn
