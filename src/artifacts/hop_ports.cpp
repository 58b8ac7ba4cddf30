#include "artifacts/hop_ports.h"

#include "base/error.h"

namespace vorn {

// Below 1024 lie the server's own listeners; fewer ports give a blocker
// little to search.
void checkHopPorts(const PortRange& range) {
  if (range.low < hopPortBounds.low || range.high > hopPortBounds.high ||
      range.count() < minHopPorts) {
    throw errorf("must lie within {} and hold at least {} ports", formatPortRange(hopPortBounds),
                 minHopPorts);
  }
}

PortRange parseHopPorts(std::string_view text) {
  PortRange range = parsePortRange(text);
  checkHopPorts(range);
  return range;
}

}  // namespace vorn
