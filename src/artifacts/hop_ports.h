// The UDP port range a server forwards to Hysteria's 443 for clients that
// hop, as the flag and a record both give it.
#pragma once

#include <string_view>

#include "base/port_range.h"

namespace vorn {

inline constexpr PortRange hopPortBounds{1024, 65535};
inline constexpr int minHopPorts = 100;

// Throws Error "must lie within 1024-65535 and hold at least 100 ports".
void checkHopPorts(const PortRange& range);

// A port range for HopPorts. Throws parsePortRange's errors, or
// checkHopPorts'.
PortRange parseHopPorts(std::string_view text);

}  // namespace vorn
