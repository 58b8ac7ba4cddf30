// How the commands write single values in their tables and listings.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// "-" for the empty text, the text itself otherwise.
std::string orDash(std::string_view text);

// "2006-01-02 15:04" in the machine's local time zone. A missing time is
// written as Go's zero time (year 1) would be.
std::string localMinute(std::optional<std::chrono::system_clock::time_point> time);

}  // namespace vorn
