#include "base/cells.h"

#include <cstdint>
#include <ctime>

#include <fmt/format.h>

namespace vorn {

namespace {

// 0001-01-01T00:00:00Z in Unix seconds.
constexpr std::int64_t zeroTimeSeconds = -62135596800;

}  // namespace

std::string orDash(std::string_view text) { return text.empty() ? "-" : std::string(text); }

std::string localMinute(std::optional<std::chrono::system_clock::time_point> time) {
  std::time_t seconds = time ? std::chrono::system_clock::to_time_t(*time) : zeroTimeSeconds;
  std::tm local{};
  if (!localtime_r(&seconds, &local)) gmtime_r(&seconds, &local);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min);
}

}  // namespace vorn
