#include "billing/money.h"

#include <limits>

#include <gtest/gtest.h>

#include "base/error.h"

namespace vorn {
namespace {

TEST(Money, ParsesThePriceListsDecimalsExactly) {
  struct Case {
    const char* usd;
    std::int64_t units;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"0.0860000000", 860'000'000},
           {"0.0000000001", 1},
           {"3", 30'000'000'000},
           {"0.05", 500'000'000},
           {"12.5", 125'000'000'000},
           {"000.10", 1'000'000'000},
       }) {
    EXPECT_EQ(Money::parse(c.usd).units(), c.units) << c.usd;
    // The exact form reads back as the same amount.
    Money amount = Money::parse(c.usd);
    EXPECT_EQ(Money::parse(amount.exact()), amount) << c.usd;
  }
  EXPECT_EQ(Money::parse("0.0860000000").exact(), "0.086");
  EXPECT_EQ(Money::parse("3.00").exact(), "3");
  EXPECT_EQ(Money::parse("0.0000000001").exact(), "0.0000000001");
  EXPECT_EQ(Money().exact(), "0");
}

TEST(Money, RefusesWhatIsNotAnAmount) {
  for (const char* usd : {"", ".5", "5.", "-1", "+1", "1e3", "0.00000000001", "1,5", " 1", "1.2.3",
                          "99999999999999999999", "NaN"}) {
    try {
      Money::parse(usd);
      ADD_FAILURE() << "accepted " << usd;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), fmt::format("invalid USD amount \"{}\"", usd));
    }
  }
}

TEST(Money, FormatsRoundingHalfUpToCents) {
  struct Case {
    const char* usd;
    const char* shown;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"0", "$0.00"},
           {"0.004999", "$0.00"},
           {"0.005", "$0.01"},
           {"0.0149999999", "$0.01"},
           {"0.015", "$0.02"},
           {"52.925", "$52.93"},
           {"52.9249999999", "$52.92"},
           {"1234.999", "$1235.00"},
       }) {
    EXPECT_EQ(Money::parse(c.usd).format(), c.shown) << c.usd;
    EXPECT_EQ(Money::parse(c.usd).roundedToCents().format(), c.shown) << c.usd;
  }
  EXPECT_EQ(Money::parse("0.0149999999").roundedToCents(), Money::fromCents(1));
}

TEST(Money, MultipliesByWholeCountsAndFractions) {
  // The default c7g.large for a month of 730 hours.
  EXPECT_EQ(Money::parse("0.0725").times(730), Money::parse("52.925"));
  EXPECT_EQ(Money::parse("0.0725").times(730).format(), "$52.93");
  // 8 GB of gp3 at $0.08 per GB-month.
  EXPECT_EQ(Money::parse("0.08").times(8).format(), "$0.64");
  // A price per GB times bytes: 1.5 GB at $0.09, and one byte at the same
  // price rounds half up to the unit.
  EXPECT_EQ(Money::parse("0.09").times(1'500'000'000, 1'000'000'000), Money::parse("0.135"));
  EXPECT_EQ(Money::parse("0.000000001").times(1, 2), Money::parse("0.0000000005"));
  EXPECT_EQ(Money::parse("0.0000000001").times(1, 2), Money::parse("0.0000000001"));
  EXPECT_EQ(Money::parse("0.0000000001").times(1, 3), Money());
  // Terabytes of traffic stay exact where a 64-bit intermediate would overflow.
  EXPECT_EQ(Money::parse("0.09").times(50'000'000'000'000, 1'000'000'000), Money::parse("4500"));
  EXPECT_THROW(Money::parse("0.09").times(-1), Error);
  EXPECT_THROW(Money::parse("0.09").times(1, 0), Error);
  EXPECT_THROW(Money::parse("900000000").times(2), Error);
}

TEST(Money, NoOperationWrapsAtTheLargestAmount) {
  const Money largest = Money::parse("922337203.6854775807");
  EXPECT_THROW(largest.roundedToCents(), Error);
  EXPECT_EQ(largest.format(), "$922337203.69");
  EXPECT_EQ(Money::parse("922337203.68").roundedToCents().format(), "$922337203.68");
  EXPECT_THROW(largest + Money::parse("0.0000000001"), Error);
  EXPECT_THROW(largest.times(2), Error);
  EXPECT_THROW(largest.times(std::numeric_limits<std::int64_t>::max(), 1), Error);
  EXPECT_EQ(largest.times(std::numeric_limits<std::int64_t>::max(),
                          std::numeric_limits<std::int64_t>::max()),
            largest);
  EXPECT_THROW(Money::fromCents(std::numeric_limits<std::int64_t>::max()), Error);
  EXPECT_THROW(Money::fromCents(-1), Error);
}

TEST(Money, SumsWithoutDrift) {
  // Ten cents added a thousand times is exactly $100; the same in binary
  // floating point is not.
  Money sum;
  const Money dime = Money::parse("0.1");
  for (int i = 0; i < 1000; ++i) sum += dime;
  EXPECT_EQ(sum, Money::parse("100"));
  double drifting = 0;
  for (int i = 0; i < 1000; ++i) drifting += 0.1;
  EXPECT_NE(drifting, 100.0);

  EXPECT_EQ(Money::parse("0.1") + Money::parse("0.2"), Money::parse("0.3"));
  EXPECT_THROW(Money::parse("900000000") + Money::parse("900000000"), Error);
}

}  // namespace
}  // namespace vorn
