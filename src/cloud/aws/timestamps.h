// The time formats AWS speaks: signing dates, ISO 8601 answers and the HTTP
// Date header.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::aws {

using WallTime = std::chrono::system_clock::time_point;

// "20150830T123600Z", the X-Amz-Date form (UTC, whole seconds).
std::string formatAmzDate(WallTime time);

// ISO 8601 / RFC 3339 in UTC or with an offset, optional fractional seconds:
// "2026-03-01T09:05:07.000Z", "2026-03-01T11:05:07+02:00". nullopt when the
// text is not of that form; throws Error when it is but lies outside what a
// WallTime holds (the years 1678 to 2262).
std::optional<WallTime> parseISO8601(std::string_view text);

// parseISO8601 for the end of a validity: a time after WallTime's range never
// comes (WallTime::max()), one before it has passed (WallTime::min()).
std::optional<WallTime> parseISO8601Expiry(std::string_view text);

// Milliseconds since 1970 as the end of a validity, clamped likewise.
WallTime expiryFromUnixMillis(double millis);

// RFC 7231 IMF-fixdate: "Sun, 30 Aug 2015 12:36:00 GMT". nullopt otherwise,
// and for a date outside WallTime's range.
std::optional<WallTime> parseHTTPDate(std::string_view text);

}  // namespace vorn::aws
