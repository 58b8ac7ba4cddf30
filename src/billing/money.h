// An exact amount of US dollars. The Price List gives prices with up to ten
// decimals ("0.0000010000"), and a bill adds many of them: binary floating
// point would drift by cents, so the amount is a whole count of 10^-10 USD.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

class Money {
 public:
  // How many units make one dollar: the Price List's ten decimals.
  static constexpr std::int64_t unitsPerDollar = 10'000'000'000;

  constexpr Money() = default;

  // A non-negative decimal amount of dollars as the Price List writes it:
  // digits, optionally a point and at most ten more digits ("0.0860000000",
  // "3", "0.05"). Throws Error "invalid USD amount %q" otherwise, or when it
  // is too large to hold (over about 900 million dollars).
  static Money parse(std::string_view usd);
  // Throws Error "money: amount too large" for a negative count or one
  // that does not fit.
  static Money fromCents(std::int64_t cents);

  // Every operation below is checked: where the result would not fit (only
  // a hostile price or count comes near), it throws Error "money: amount
  // too large", never wraps.

  // This amount `count` times (a price per hour times hours). Throws Error
  // when `count` is negative or the product does not fit.
  Money times(std::int64_t count) const;
  // This amount times count/per, rounded half up to the unit: a price per
  // GB times bytes/bytes-per-GB. Throws as times(count) does, and when `per`
  // is not positive.
  Money times(std::int64_t count, std::int64_t per) const;

  // The amount rounded half up to whole cents ($0.005 becomes $0.01).
  // Throws when the amount is within half a cent of the largest.
  Money roundedToCents() const;
  // Dollars and cents, rounded half up to cents: "$52.93", "$0.09", "$0.00".
  std::string format() const;

  // The exact amount in the form parse reads, without trailing zeros:
  // "0.086", "3".
  std::string exact() const;

  constexpr std::int64_t units() const { return units_; }

  Money& operator+=(Money other);
  friend Money operator+(Money a, Money b) { return a += b; }
  friend constexpr auto operator<=>(Money, Money) = default;

 private:
  constexpr explicit Money(std::int64_t units) : units_(units) {}

  std::int64_t units_ = 0;
};

}  // namespace vorn
