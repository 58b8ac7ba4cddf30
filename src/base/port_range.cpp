#include "base/port_range.h"

#include <charconv>

#include <fmt/format.h>

#include "base/error.h"

namespace vorn {

int portNumber(std::string_view text) {
  if (text.empty() || text.size() > 5 || text.front() < '1' || text.front() > '9') return 0;
  int port = 0;
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (status != std::errc() || end != text.data() + text.size() || port > 65535) return 0;
  return port;
}

PortRange parsePortRange(std::string_view text) {
  auto dash = text.find('-');
  PortRange range;
  if (dash != std::string_view::npos) {
    range = {portNumber(text.substr(0, dash)), portNumber(text.substr(dash + 1))};
  }
  if (range.low == 0 || range.high == 0) throw Error("want LOW-HIGH such as 20000-40000");
  if (range.low > range.high) throw errorf("{} is above {}", range.low, range.high);
  return range;
}

std::string formatPortRange(const PortRange& range) {
  return fmt::format("{}-{}", range.low, range.high);
}

}  // namespace vorn
