// Checks on network addresses that arrive from outside.
#pragma once

#include <string_view>

namespace vorn {

// Exactly a dotted-quad IPv4 address ("203.0.113.7"): nothing around it,
// no IPv6, no host name.
bool isIPv4Address(std::string_view text);

}  // namespace vorn
