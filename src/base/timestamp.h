// A moment in time as records store it: RFC 3339 text with the zone offset it
// was written with, and Go's zero time (0001-01-01T00:00:00Z) as the value of
// a time that was never set.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vorn {

struct Timestamp {
  // Unix seconds of 0001-01-01T00:00:00Z.
  static constexpr std::int64_t zeroUnixSeconds = -62135596800;

  std::int64_t unixSeconds = zeroUnixSeconds;
  std::int32_t nanos = 0;          // [0, 1e9)
  std::int32_t offsetSeconds = 0;  // east of UTC; 0 is written as "Z"

  static Timestamp now();  // in UTC
  static Timestamp fromSystem(std::chrono::system_clock::time_point t);

  bool isZero() const { return unixSeconds == zeroUnixSeconds && nanos == 0; }
  // The instant as a system clock time, or nullopt when that clock cannot
  // hold it: with 64-bit nanoseconds it spans only the years 1678 to 2262.
  std::optional<std::chrono::system_clock::time_point> toSystem() const;
  // The instant, for ordering; the offset does not take part.
  std::pair<std::int64_t, std::int32_t> instant() const { return {unixSeconds, nanos}; }
  bool operator==(const Timestamp&) const = default;
};

// "2006-01-02T15:04:05Z07:00": whole seconds.
std::string formatRFC3339(const Timestamp& t);
// "2006-01-02T15:04:05.999999999Z07:00": the fraction without trailing zeros,
// and without the point when it is zero. Throws Error for a year outside
// [0, 9999], which the format cannot hold.
std::string formatRFC3339Nano(const Timestamp& t);
// Any RFC 3339 date-time with a four-digit year; nullopt when `text` is not one.
// Fraction digits beyond the ninth are ignored.
std::optional<Timestamp> parseRFC3339(std::string_view text);

}  // namespace vorn
