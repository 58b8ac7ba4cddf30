// The version of this build: the project version and, for a build from a
// git checkout, the revision, as "0.1.0 (a1b2c3d)".
#pragma once

#include <string_view>

namespace vorn {

extern const std::string_view buildVersion;

}  // namespace vorn
