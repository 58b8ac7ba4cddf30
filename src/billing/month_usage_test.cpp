#include "billing/month_usage.h"

#include <limits>

#include <gtest/gtest.h>

#include "base/error.h"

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

TEST(MonthUsage, CountsFromTheLaterOfCreationAndMonthStart) {
  const WallClock now = at(12, 16, hours(9), minutes(30));
  EXPECT_EQ(monthStart(now), at(12, 1));
  EXPECT_EQ(monthStart(at(1, 1)), at(1, 1));
  const std::optional<WallClock> unknown;
  struct Case {
    const char* name;
    std::string state;
    std::optional<WallClock> launched;
    std::optional<WallClock> created;
    std::int64_t runHours;  // whole hours of the current run, as shown
    std::int64_t diskSeconds;
    WallClock unseenFrom, unseenTo;  // what only CloudWatch can tell
  };
  const WallClock start = at(12, 1);
  const WallClock lastNight = at(12, 15, hours(23));
  const std::vector<Case> cases = {
      {"launched this month", "running", lastNight, lastNight, 10, 37800, lastNight, lastNight},
      {"launched a moment after its stamp", "running", lastNight + minutes(2), lastNight, 10, 37800,
       lastNight, lastNight},
      {"stamped after its launch", "running", lastNight, lastNight + minutes(3), 10, 37800,
       lastNight, lastNight},
      {"launched last month", "running", at(11, 20), at(11, 20), 369, 369 * 3600 + 1800, start,
       start},
      {"no launch time", "running", unknown, unknown, 369, 369 * 3600 + 1800, start, start},
      {"no creation stamp", "running", lastNight, unknown, 10, 37800, lastNight, lastNight},
      // Started again this morning: the night before, only CloudWatch knows.
      {"started again", "running", at(12, 16, hours(8)), lastNight, 1, 37800, lastNight,
       at(12, 16, hours(8))},
      {"started again, created last month", "running", at(12, 16, hours(8)), at(11, 2), 1,
       369 * 3600 + 1800, start, at(12, 16, hours(8))},
      {"stopped", "stopped", at(12, 16, hours(8)), lastNight, 0, 37800, lastNight, now},
      {"stopped, no creation stamp", "stopped", at(12, 16, hours(8)), unknown, 0, 5400,
       at(12, 16, hours(8)), now},
      {"terminated", "terminated", at(12, 16, hours(8)), at(12, 2), 0, 14 * 86400 + 34200,
       at(12, 2), now},
      {"pending counts", "pending", at(12, 16, hours(9)), at(12, 16, hours(9)), 0, 1800,
       at(12, 16, hours(9)), at(12, 16, hours(9))},
      {"launched after now", "running", at(12, 17), at(12, 17), 0, 0, now, now},
  };
  for (const Case& c : cases) {
    InstanceMonth month = monthOf(c.state, c.launched, c.created, now);
    EXPECT_EQ(month.usage.hours(), c.runHours) << c.name;
    EXPECT_EQ(month.usage.diskSeconds, c.diskSeconds) << c.name;
    EXPECT_EQ(month.from, c.unseenFrom) << c.name;
    EXPECT_EQ(month.unseenFrom, c.unseenFrom) << c.name;
    EXPECT_EQ(month.unseenTo, c.unseenTo) << c.name;
    EXPECT_FALSE(month.usage.complete()) << c.name;
  }
}

TEST(MonthUsage, CostsBySecondAndByte) {
  MonthUsage usage = monthOf("running", at(12, 16), at(12, 16), at(12, 16, hours(10))).usage;
  usage.diskGiB = 30;
  usage.outBytes = 2'500'000'000;
  // 10 h of $0.1 and $0.005, 30 GB for 10 of 730 hours at $0.08, 2.5 GB at $0.09.
  EXPECT_EQ(runningCost(usage, examplePrices()).units(), Money::parse("1.0828767123").units());
  EXPECT_EQ(transferCost(usage, examplePrices()).units(), Money::parse("0.225").units());

  MonthUsage stopped = monthOf("stopped", at(12, 16), at(12, 16), at(12, 16, hours(10))).usage;
  stopped.diskGiB = 30;
  EXPECT_EQ(runningCost(stopped, examplePrices()).units(), Money::parse("0.0328767123").units());

  // A disk too large for any amount is no figure, not a wrapped one.
  usage.diskGiB = std::numeric_limits<std::int64_t>::max() / 1000;
  EXPECT_THROW(runningCost(usage, examplePrices()), Error);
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
  BillTotal total = billTotal({line(80, "0.12"), line(80, "0.09")});
  EXPECT_EQ(total.usd, Money::parse("7.2"));
  EXPECT_EQ(total.waivedUsd, Money::parse("9.6"));  // 80 x $0.09 + 20 x $0.12
  EXPECT_EQ(total.waivedBytes, 100 * bytesPerGB);
  total = billTotal({line(40, "0.09"), line(50, "0.12")});
  EXPECT_EQ(total.usd, Money());
  EXPECT_EQ(total.waivedUsd, Money::parse("9.6"));
  EXPECT_EQ(total.waivedBytes, 90 * bytesPerGB);
  total = billTotal({});
  EXPECT_EQ(total.usd, Money());
  EXPECT_EQ(total.waivedUsd, Money());
  EXPECT_EQ(total.waivedBytes, 0u);

  // A thousand small amounts add up exactly, as binary floating point would not.
  std::vector<BillLine> many;
  for (int i = 0; i < 1000; ++i) {
    MonthUsage usage;
    usage.runSeconds = 36;  // a hundredth of an hour at $0.1 and $0.005
    many.push_back({usage, examplePrices()});
  }
  EXPECT_EQ(billTotal(many).usd, Money::parse("1.05"));
}

TEST(MonthUsage, ACdnRouteIsChargedByCloudFrontBeyondItsFreeAllowanceOnce) {
  const CdnPrices cloudFront{Money::parse("0.085"), Money::parse("0.000001")};
  // EC2 sent `ec2GB` out, `viaCdnGB` of it to CloudFront, which served as
  // much in `requests`.
  auto line = [&](std::uint64_t ec2GB, std::uint64_t viaCdnGB, std::uint64_t requests) {
    MonthUsage usage;
    usage.diskGiB = 0;
    usage.outBytes = ec2GB * bytesPerGB;
    usage.cdn = CdnUsage{viaCdnGB * bytesPerGB, requests};
    return BillLine{usage, examplePrices("0.09"), cloudFront};
  };
  // EC2 charges nothing for what went to CloudFront, and never less than
  // nothing; CloudFront's 1,024 GB and ten million requests are taken off
  // once across both routes: 576 GB and 2,000,000 requests remain.
  BillTotal total = billTotal({line(900, 800, 6'000'000), line(700, 800, 6'000'000)});
  EXPECT_EQ(line(900, 800, 0).usage.chargedOutBytes(), 100 * bytesPerGB);
  EXPECT_EQ(line(700, 800, 0).usage.chargedOutBytes(), 0u);
  EXPECT_EQ(total.waivedBytes, 100 * bytesPerGB);
  EXPECT_EQ(total.cdnWaivedBytes, 1024 * bytesPerGB);
  EXPECT_EQ(total.cdnWaivedRequests, 10'000'000u);
  EXPECT_EQ(total.usd, Money::parse("50.96"));           // 576 x $0.085 + 2,000,000 x $0.000001
  EXPECT_EQ(total.cdnWaivedUsd, Money::parse("97.04"));  // 1,024 x $0.085 + $10
  // Unknown CloudFront prices charge nothing for it, and still spare EC2.
  BillLine unpriced = line(900, 800, 6'000'000);
  unpriced.cdnPrices.reset();
  EXPECT_EQ(billTotal({unpriced}).usd, Money());
}

}  // namespace
}  // namespace vorn
