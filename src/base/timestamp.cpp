#include "base/timestamp.h"

#include <cstdlib>

#include <fmt/format.h>

#include "base/error.h"

namespace vorn {

namespace {

using namespace std::chrono;

constexpr std::int64_t secondsPerDay = 86400;

struct Civil {
  year_month_day date;
  std::int64_t secondOfDay;
};

Civil toCivil(const Timestamp& t) {
  std::int64_t local = t.unixSeconds + t.offsetSeconds;
  std::int64_t days = local / secondsPerDay;
  if (local % secondsPerDay < 0) --days;
  return {year_month_day{sys_days{std::chrono::days{days}}}, local - days * secondsPerDay};
}

std::string formatZone(std::int32_t offset) {
  if (offset == 0) return "Z";
  int minutes = std::abs(offset) / 60;
  return fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

std::string formatSeconds(const Civil& c) {
  auto s = c.secondOfDay;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(c.date.year()),
                     static_cast<unsigned>(c.date.month()), static_cast<unsigned>(c.date.day()),
                     s / 3600, s / 60 % 60, s % 60);
}

// Reads the decimal number in text[pos, pos+width) if it lies in [low, high].
std::optional<int> number(std::string_view text, std::size_t pos, std::size_t width, int low,
                          int high) {
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Timestamp Timestamp::now() { return fromSystem(system_clock::now()); }

Timestamp Timestamp::fromSystem(system_clock::time_point t) {
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  std::int64_t seconds = ns / 1'000'000'000;
  std::int64_t rest = ns % 1'000'000'000;
  if (rest < 0) --seconds, rest += 1'000'000'000;
  return {seconds, static_cast<std::int32_t>(rest), 0};
}

std::optional<system_clock::time_point> Timestamp::toSystem() const {
  using Ticks = system_clock::duration;
  // Whole seconds strictly inside the clock's range leave room for the fraction.
  constexpr std::int64_t lowest = duration_cast<seconds>(Ticks::min()).count();
  constexpr std::int64_t highest = duration_cast<seconds>(Ticks::max()).count();
  if (unixSeconds <= lowest || unixSeconds >= highest) return std::nullopt;
  return system_clock::time_point(duration_cast<Ticks>(seconds(unixSeconds)) +
                                  duration_cast<Ticks>(nanoseconds(nanos)));
}

std::string formatRFC3339(const Timestamp& t) {
  return formatSeconds(toCivil(t)) + formatZone(t.offsetSeconds);
}

std::string formatRFC3339Nano(const Timestamp& t) {
  Civil c = toCivil(t);
  int year = static_cast<int>(c.date.year());
  if (year < 0 || year > 9999) throw Error("year outside of range [0,9999]");
  std::string fraction;
  if (t.nanos != 0) {
    fraction = fmt::format(".{:09}", t.nanos);
    fraction.erase(fraction.find_last_not_of('0') + 1);
  }
  return formatSeconds(c) + fraction + formatZone(t.offsetSeconds);
}

std::optional<Timestamp> parseRFC3339(std::string_view text) {
  // 2006-01-02T15:04:05
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  auto yearValue = number(text, 0, 4, 0, 9999);
  auto monthValue = number(text, 5, 2, 1, 12);
  auto dayValue = number(text, 8, 2, 1, 31);
  auto hour = number(text, 11, 2, 0, 23);
  auto minute = number(text, 14, 2, 0, 59);
  auto second = number(text, 17, 2, 0, 59);
  if (!yearValue || !monthValue || !dayValue || !hour || !minute || !second) return std::nullopt;
  year_month_day date{year{*yearValue}, month{static_cast<unsigned>(*monthValue)},
                      day{static_cast<unsigned>(*dayValue)}};
  if (!date.ok()) return std::nullopt;

  std::size_t pos = 19;
  std::int32_t nanos = 0;
  if (pos + 1 < text.size() && text[pos] == '.' && isDigit(text[pos + 1])) {
    std::int32_t scale = 100'000'000;
    for (++pos; pos < text.size() && isDigit(text[pos]); ++pos, scale /= 10) {
      nanos += (text[pos] - '0') * scale;
    }
  }

  std::string_view zone = text.substr(pos);
  std::int32_t offset = 0;
  if (zone != "Z" && zone != "z") {
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
      return std::nullopt;
    }
    auto zoneHour = number(zone, 1, 2, 0, 23);
    auto zoneMinute = number(zone, 4, 2, 0, 59);
    if (!zoneHour || !zoneMinute) return std::nullopt;
    offset = (*zoneHour * 60 + *zoneMinute) * 60 * (zone[0] == '-' ? -1 : 1);
  }

  std::int64_t days = sys_days{date}.time_since_epoch().count();
  std::int64_t local = days * secondsPerDay + *hour * 3600 + *minute * 60 + *second;
  return Timestamp{local - offset, nanos, offset};
}

}  // namespace vorn
