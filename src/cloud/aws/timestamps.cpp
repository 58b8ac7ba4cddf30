#include "cloud/aws/timestamps.h"

#include <array>
#include <cstdint>

#include <fmt/format.h>

#include "base/error.h"
#include "base/timestamp.h"

namespace vorn::aws {

namespace {

using namespace std::chrono;

// Reads exactly `width` digits at `pos`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += width;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

std::optional<WallTime> civil(int y, int mo, int d, int h, int mi, int s) {
  year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (!date.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  // Whole seconds first: the nanosecond clock cannot hold every four-digit year.
  std::int64_t days = sys_days(date).time_since_epoch().count();
  return Timestamp{days * 86400 + h * 3600 + mi * 60 + s}.toSystem();
}

// Reads "hh:mm:ss" at `pos` and makes the time of that day.
std::optional<WallTime> dayTime(std::string_view text, std::size_t& pos, int y, int mo, int d) {
  auto h = digits(text, pos, 2);
  if (!h || !expect(text, pos, ':')) return std::nullopt;
  auto mi = digits(text, pos, 2);
  if (!mi || !expect(text, pos, ':')) return std::nullopt;
  auto s = digits(text, pos, 2);
  if (!s) return std::nullopt;
  return civil(y, mo, d, *h, *mi, *s);
}

}  // namespace

std::string formatAmzDate(WallTime time) {
  auto day = floor<days>(time);
  year_month_day date(day);
  hh_mm_ss clock(floor<seconds>(time - day));
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::optional<WallTime> parseISO8601(std::string_view text) {
  auto t = parseRFC3339(text);
  if (!t) return std::nullopt;
  auto wall = t->toSystem();
  if (!wall) throw errorf("time {} is outside the years 1678 to 2262", text);
  return wall;
}

std::optional<WallTime> parseISO8601Expiry(std::string_view text) {
  auto t = parseRFC3339(text);
  if (!t) return std::nullopt;
  if (auto wall = t->toSystem()) return wall;
  return t->unixSeconds > 0 ? WallTime::max() : WallTime::min();
}

WallTime expiryFromUnixMillis(double millis) {
  // Both bounds are exact in a double, and every whole count between them converts.
  constexpr auto highest = duration_cast<milliseconds>(WallTime::duration::max()).count();
  constexpr auto lowest = duration_cast<milliseconds>(WallTime::duration::min()).count();
  if (millis >= static_cast<double>(highest)) return WallTime::max();
  if (millis <= static_cast<double>(lowest)) return WallTime::min();
  return WallTime(milliseconds(static_cast<std::int64_t>(millis)));
}

std::optional<WallTime> parseHTTPDate(std::string_view text) {
  static constexpr std::array<std::string_view, 12> months = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // "Sun, 30 Aug 2015 12:36:00 GMT"
  if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  std::size_t pos = 5;
  auto d = digits(text, pos, 2);
  if (!d || !expect(text, pos, ' ')) return std::nullopt;
  int mo = 0;
  for (std::size_t i = 0; i < months.size(); ++i) {
    if (text.substr(pos, 3) == months[i]) mo = static_cast<int>(i) + 1;
  }
  pos += 3;
  if (mo == 0 || !expect(text, pos, ' ')) return std::nullopt;
  auto y = digits(text, pos, 4);
  if (!y || !expect(text, pos, ' ')) return std::nullopt;
  return dayTime(text, pos, *y, mo, *d);
}

}  // namespace vorn::aws
