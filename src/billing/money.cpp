#include "billing/money.h"

#include <limits>

#include <fmt/format.h>

#include "base/error.h"
#include "base/quote.h"

namespace vorn {
namespace {

constexpr int priceDecimals = 10;
constexpr std::int64_t unitsPerCent = Money::unitsPerDollar / 100;
constexpr std::int64_t maxUnits = std::numeric_limits<std::int64_t>::max();

Error tooLarge() { return Error("money: amount too large"); }

Error invalidAmount(std::string_view usd) {
  return Error(fmt::format("invalid USD amount {}", goQuote(usd)));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// `digits` (all 0-9) as a number appended to `value`; false on overflow.
bool appendDigits(std::int64_t& value, std::string_view digits) {
  for (char c : digits) {
    if (value > (maxUnits - (c - '0')) / 10) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Half up, without the sum that could pass the largest amount.
std::int64_t wholeCents(std::int64_t units) {
  return units / unitsPerCent + (units % unitsPerCent >= unitsPerCent / 2 ? 1 : 0);
}

}  // namespace

Money Money::parse(std::string_view usd) {
  std::string_view whole = usd;
  std::string_view fraction;
  if (auto point = usd.find('.'); point != std::string_view::npos) {
    whole = usd.substr(0, point);
    fraction = usd.substr(point + 1);
    if (fraction.empty() || fraction.size() > priceDecimals) throw invalidAmount(usd);
  }
  if (whole.empty() || !std::all_of(whole.begin(), whole.end(), isDigit) ||
      !std::all_of(fraction.begin(), fraction.end(), isDigit)) {
    throw invalidAmount(usd);
  }
  std::string padded(fraction);
  padded.resize(priceDecimals, '0');
  std::int64_t units = 0;
  if (!appendDigits(units, whole) || !appendDigits(units, padded)) throw invalidAmount(usd);
  return Money(units);
}

Money Money::times(std::int64_t count) const { return times(count, 1); }

Money Money::times(std::int64_t count, std::int64_t per) const {
  if (count < 0 || per <= 0) throw Error("money: a count must not be negative, a divisor positive");
  // Fits: both factors are below 2^63, and the product stays below 2^126.
  __int128 scaled = (static_cast<__int128>(units_) * count + per / 2) / per;
  if (scaled > maxUnits) throw tooLarge();
  return Money(static_cast<std::int64_t>(scaled));
}

Money Money::fromCents(std::int64_t cents) {
  std::int64_t units = 0;
  if (cents < 0 || __builtin_mul_overflow(cents, unitsPerCent, &units)) throw tooLarge();
  return Money(units);
}

Money Money::roundedToCents() const { return fromCents(wholeCents(units_)); }

std::string Money::format() const {
  std::int64_t cents = wholeCents(units_);
  return fmt::format("${}.{:02}", cents / 100, cents % 100);
}

std::string Money::exact() const {
  std::string fraction = fmt::format("{:010}", units_ % unitsPerDollar);
  fraction.erase(fraction.find_last_not_of('0') + 1);
  std::int64_t dollars = units_ / unitsPerDollar;
  return fraction.empty() ? fmt::format("{}", dollars) : fmt::format("{}.{}", dollars, fraction);
}

Money& Money::operator+=(Money other) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(units_, other.units_, &sum)) throw tooLarge();
  units_ = sum;
  return *this;
}

}  // namespace vorn
