// Which region a command about one deployment works in.
#pragma once

#include <optional>
#include <string>

namespace vorn {

// The region the flags of the cloud commands default to.
inline constexpr const char* defaultRegion = "ap-northeast-2";

// `flagRegion` when the operator gave --region; otherwise the region of the
// local record named `deploymentID`, when there is one and it names a
// region; otherwise the default region. A record that exists but cannot be
// read throws LoadDeployment's error, which names it.
std::string deploymentRegion(const std::optional<std::string>& flagRegion,
                             const std::string& deploymentID);

}  // namespace vorn
