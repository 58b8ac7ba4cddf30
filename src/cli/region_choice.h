// Which region a command about one deployment works in.
#pragma once

#include <optional>
#include <string>

namespace vorn {

// The region the flags of the cloud commands default to.
inline constexpr const char* defaultRegion = "ap-northeast-2";

// `flagRegion` when the operator gave --region; otherwise the region of the
// local record named `deploymentID`, when one can be read and names a
// region; otherwise the default region. Never throws.
std::string deploymentRegion(const std::optional<std::string>& flagRegion,
                             const std::string& deploymentID);

}  // namespace vorn
