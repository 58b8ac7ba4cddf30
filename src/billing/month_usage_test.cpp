#include "billing/month_usage.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

WallClock at(int month, int day, hours hour = hours(0), minutes minute = minutes(0)) {
  return std::chrono::sys_days(std::chrono::year(2026) / month / day) + hour + minute;
}

Prices examplePrices(const char* transferPerGB = "0.09") {
  return {.instancePerHour = Money::parse("0.1"),
          .diskPerGBMonth = Money::parse("0.08"),
          .ipv4PerHour = Money::parse("0.005"),
          .transferOutPerGB = Money::parse(transferPerGB)};
}

TEST(MonthUsage, CountsFromTheLaterOfLaunchAndMonthStart) {
  const WallClock now = at(12, 16, hours(9), minutes(30));
  EXPECT_EQ(monthStart(now), at(12, 1));
  EXPECT_EQ(monthStart(at(1, 1)), at(1, 1));
  struct Case {
    const char* name;
    std::string state;
    std::optional<WallClock> launched;
    std::int64_t runHours;  // whole hours, as shown
    std::int64_t diskSeconds;
  };
  const std::vector<Case> cases = {
      {"launched this month", "running", at(12, 15, hours(23)), 10, 37800},
      {"launched last month", "running", at(11, 20), 369, 369 * 3600 + 1800},
      {"no launch time", "running", std::nullopt, 369, 369 * 3600 + 1800},
      {"stopped: disk only", "stopped", at(12, 16, hours(8)), 0, 5400},
      {"pending counts", "pending", at(12, 16, hours(9)), 0, 1800},
      {"launched after now", "running", at(12, 17), 0, 0},
  };
  for (const Case& c : cases) {
    MonthUsage usage = usageSince(c.state, c.launched, now);
    EXPECT_EQ(usage.hours(), c.runHours) << c.name;
    EXPECT_EQ(usage.diskSeconds, c.diskSeconds) << c.name;
    EXPECT_FALSE(usage.complete()) << c.name;
  }
}

TEST(MonthUsage, CostsBySecondAndByte) {
  MonthUsage usage = usageSince("running", at(12, 16), at(12, 16, hours(10)));
  usage.diskGiB = 30;
  usage.outBytes = 2'500'000'000;
  // 10 h of $0.1 and $0.005, 30 GB for 10 of 730 hours at $0.08, 2.5 GB at $0.09.
  EXPECT_EQ(runningCost(usage, examplePrices()).units(), Money::parse("1.0828767123").units());
  EXPECT_EQ(transferCost(usage, examplePrices()).units(), Money::parse("0.225").units());

  MonthUsage stopped = usageSince("stopped", at(12, 16), at(12, 16, hours(10)));
  stopped.diskGiB = 30;
  EXPECT_EQ(runningCost(stopped, examplePrices()).units(), Money::parse("0.0328767123").units());
}

TEST(MonthUsage, TotalTakesTheFreeHundredGBOnceFromTheCheapestFirst) {
  auto line = [](std::uint64_t gb, const char* price) {
    MonthUsage usage;
    usage.diskGiB = 0;
    usage.outBytes = gb * bytesPerGB;
    return BillLine{usage, examplePrices(price)};
  };
  // 80 GB free where it costs $0.09, the other 20 where it costs $0.12:
  // 60 GB at $0.12 remain.
  EXPECT_EQ(billTotal({line(80, "0.12"), line(80, "0.09")}).units(), Money::parse("7.2").units());
  EXPECT_EQ(billTotal({line(40, "0.09"), line(50, "0.12")}).units(), Money::parse("0").units());
  EXPECT_EQ(billTotal({}).units(), Money::parse("0").units());

  // A thousand small amounts add up exactly, as binary floating point would not.
  std::vector<BillLine> many;
  for (int i = 0; i < 1000; ++i) {
    MonthUsage usage;
    usage.runSeconds = 36;  // a hundredth of an hour at $0.1 and $0.005
    many.push_back({usage, examplePrices()});
  }
  EXPECT_EQ(billTotal(many).units(), Money::parse("1.05").units());
}

}  // namespace
}  // namespace vorn
