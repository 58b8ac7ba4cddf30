// The JSON form of a deployment record, as the state directory holds it.
#pragma once

#include <string>
#include <string_view>

#include "artifacts/state.h"

namespace vorn {

// Members in field order, two-space indentation, no trailing newline.
// Throws Error when the creation time cannot be written.
std::string encodeDeployment(const Deployment& d);

// Any JSON object; unknown members are ignored and absent ones stay empty.
// Throws Error on invalid JSON or a member of the wrong type.
Deployment decodeDeployment(std::string_view text);

}  // namespace vorn
