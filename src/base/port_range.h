// A range of port numbers, as a user types it: "20000-40000".
#pragma once

#include <string>
#include <string_view>

namespace vorn {

struct PortRange {
  int low = 0;
  int high = 0;

  int count() const { return high - low + 1; }
  bool operator==(const PortRange&) const = default;
};

// A port number (1 to 65535) in plain decimal digits, without a sign or a
// leading zero; 0 when `text` is none.
int portNumber(std::string_view text);

// Reads "LOW-HIGH": two decimal port numbers (1 to 65535), LOW not above
// HIGH. Throws Error "want LOW-HIGH such as 20000-40000" or "<LOW> is
// above <HIGH>".
PortRange parsePortRange(std::string_view text);

// "LOW-HIGH", as parsePortRange reads it.
std::string formatPortRange(const PortRange& range);

}  // namespace vorn
