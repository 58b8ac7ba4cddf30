// The --fingerprint flag of `up` and `creds`.
#pragma once

#include <string>

#include "base/flags.h"

namespace vorn {

inline constexpr const char* fingerprintFlagHelp =
    "uTLS fingerprint the REALITY clients imitate: chrome (default), firefox, safari, ios, "
    "android, edge, 360, qq, random or randomized";

// Reads a name into `target`; any other name is a usage error listing them.
FlagReader fingerprintFlag(std::string& target);

}  // namespace vorn
