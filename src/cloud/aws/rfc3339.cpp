#include "cloud/aws/rfc3339.h"

#include <cctype>

namespace vorn::aws {

namespace {

// Reads exactly `digits` decimal digits.
std::optional<int> number(std::string_view& text, std::size_t digits) {
  if (text.size() < digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(digits);
  return value;
}

bool literal(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

bool dateSeparator(std::string_view& text) {
  return literal(text, "T") || literal(text, "t") || literal(text, " ");
}

// The offset east of UTC; nullopt when malformed.
std::optional<std::chrono::minutes> zone(std::string_view text) {
  if (text == "Z" || text == "z" || text == "UTC") return std::chrono::minutes(0);
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  int sign = text[0] == '-' ? -1 : 1;
  std::string_view rest = text.substr(1);
  auto hours = number(rest, 2);
  rest.remove_prefix(1);
  auto minutes = number(rest, 2);
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  return std::chrono::minutes(sign * (*hours * 60 + *minutes));
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parseRFC3339(std::string_view text) {
  using namespace std::chrono;
  auto year = number(text, 4);
  if (!year || !literal(text, "-")) return std::nullopt;
  auto month = number(text, 2);
  if (!month || !literal(text, "-")) return std::nullopt;
  auto day = number(text, 2);
  if (!day || !dateSeparator(text)) return std::nullopt;
  auto hour = number(text, 2);
  if (!hour || !literal(text, ":")) return std::nullopt;
  auto minute = number(text, 2);
  if (!minute || !literal(text, ":")) return std::nullopt;
  auto second = number(text, 2);
  if (!second) return std::nullopt;
  nanoseconds fraction{0};
  if (literal(text, ".")) {
    std::size_t digits = 0;
    for (long long scale = 100'000'000;
         digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]));
         ++digits, scale /= 10) {
      fraction += nanoseconds((text[digits] - '0') * scale);
    }
    if (digits == 0) return std::nullopt;
    text.remove_prefix(digits);
  }
  auto offset = zone(text);
  year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                      std::chrono::day(static_cast<unsigned>(*day))};
  if (!offset || !date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  auto local = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) + fraction;
  return time_point_cast<system_clock::duration>(local - *offset);
}

}  // namespace vorn::aws
