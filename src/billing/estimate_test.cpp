#include "billing/estimate.h"

#include <limits>

#include <gtest/gtest.h>

namespace vorn {
namespace {

Prices pricesOf(const char* instance, const char* disk, const char* ipv4, const char* out) {
  return {Money::parse(instance), Money::parse(disk), Money::parse(ipv4), Money::parse(out)};
}

TEST(CostEstimate, EachPartRoundedToTheCentAndTheTotalTheirSum) {
  struct Case {
    Prices prices;
    std::int64_t volumeGB;
    const char* line;
  };
  for (const Case& c : std::initializer_list<Case>{
           {pricesOf("0.0725", "0.08", "0.005", "0.09"), 30,
            "about $58.98/month (instance $52.93, disk $2.40, IPv4 $3.65) + $0.09 per GB out "
            "beyond 100 GB free"},
           // $59.568 + $2.736 + $3.65 is $65.954, which would round to $65.95;
           // the parts shown add up to $65.96.
           {pricesOf("0.0816", "0.0912", "0.005", "0.126"), 30,
            "about $65.96/month (instance $59.57, disk $2.74, IPv4 $3.65) + $0.13 per GB out "
            "beyond 100 GB free"},
           {pricesOf("0.0084", "0.08", "0.005", "0.09"), 8,
            "about $10.42/month (instance $6.13, disk $0.64, IPv4 $3.65) + $0.09 per GB out "
            "beyond 100 GB free"},
       }) {
    EXPECT_EQ(costEstimate({c.prices, ""}, c.volumeGB), c.line);
  }
}

TEST(CostEstimate, ACdnRouteAddsCloudFrontsRateExactly) {
  PriceLookup server{pricesOf("0.0725", "0.08", "0.005", "0.09"), ""};
  std::string plain = costEstimate(server, 30);
  EXPECT_EQ(
      costEstimate(server, 30,
                   CdnPriceLookup{CdnPrices{Money::parse("0.085"), Money::parse("0.000001")}, ""}),
      plain + " + $0.085 per GB via CloudFront beyond 1 TB free");
  EXPECT_EQ(costEstimate(server, 30, CdnPriceLookup{std::nullopt, "not cached yet"}),
            plain + " + CloudFront price unknown (not cached yet)");
  PriceLookup none{std::nullopt, "not cached yet"};
  EXPECT_EQ(costEstimate(none, 30, CdnPriceLookup{std::nullopt, "not cached yet"}),
            "price unknown (not cached yet) + CloudFront's price unknown too");
}

TEST(CostEstimate, WithoutPricesSaysWhy) {
  EXPECT_EQ(costEstimate({std::nullopt, "the AWS Price List answered AccessDeniedException"}, 30),
            "price unknown (the AWS Price List answered AccessDeniedException)");
  // A month of a price that no amount holds is no price either.
  EXPECT_EQ(costEstimate({pricesOf("900000000", "0.08", "0.005", "0.09"), ""}, 30),
            "price unknown (money: amount too large)");
  EXPECT_EQ(costEstimate({pricesOf("0.0725", "0.08", "0.005", "0.09"), ""},
                         std::numeric_limits<std::int64_t>::max()),
            "price unknown (money: amount too large)");
}

}  // namespace
}  // namespace vorn
