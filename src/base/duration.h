// Durations written and read the way Go's time package does ("90s",
// "1h30m", "1.5h", "12m0s"), because users see and type them in flags.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vorn {

using Duration = std::chrono::nanoseconds;

// Throws Error with Go's messages ("time: invalid duration \"1\"", ...).
Duration parseDuration(std::string_view text);

// parseDuration's syntax, or a whole number of days ("7d"), which Go's has
// no unit for. Throws Error as parseDuration does.
Duration parseDurationOrDays(std::string_view text);

// Go's Duration.String: "0s", "1.5µs", "12m0s", "1h30m0s", "-1ns".
std::string formatDuration(Duration duration);

}  // namespace vorn
