// RFC 3339 timestamps, as credential sources write their expiry times.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace vorn::aws {

// "2024-05-14T06:21:34Z", with optional fractional seconds and a numeric
// offset ("+02:00") in place of "Z"; also the older AWS CLI's "...34UTC".
// nullopt when `text` is not such a time.
std::optional<std::chrono::system_clock::time_point> parseRFC3339(std::string_view text);

}  // namespace vorn::aws
