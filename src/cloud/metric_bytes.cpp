#include "cloud/metric_bytes.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <string>

namespace vorn {

namespace {

bool isDigits(std::string_view text) {
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// The exponent after "E", within a range any byte count needs.
std::optional<int> parseExponent(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < -400 || value > 400) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::uint64_t> parseMetricBytes(std::string_view text) {
  std::string_view mantissa = text;
  int exponent = 0;
  if (std::size_t e = text.find_first_of("eE"); e != std::string_view::npos) {
    std::optional<int> parsed = parseExponent(text.substr(e + 1));
    if (!parsed) return std::nullopt;
    mantissa = text.substr(0, e);
    exponent = *parsed;
  }
  std::size_t point = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, point);
  std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
  if ((whole.empty() && fraction.empty()) || !isDigits(whole) || !isDigits(fraction)) {
    return std::nullopt;
  }
  // All digits, the point moved by the exponent: integer part, then the rest.
  std::string digits = std::string(whole) + std::string(fraction);
  long long pointAt = static_cast<long long>(whole.size()) + exponent;
  if (pointAt > static_cast<long long>(digits.size())) {
    digits.append(static_cast<std::size_t>(pointAt) - digits.size(), '0');
  }
  std::string_view integer =
      pointAt <= 0 ? std::string_view() : std::string_view(digits).substr(0, pointAt);
  bool roundUp = pointAt >= 0 && static_cast<std::size_t>(pointAt) < digits.size() &&
                 digits[static_cast<std::size_t>(pointAt)] >= '5';
  std::uint64_t value = 0;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  for (char c : integer) {
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (roundUp) {
    if (value == max) return std::nullopt;
    ++value;
  }
  return value;
}

}  // namespace vorn
