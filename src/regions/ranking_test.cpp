#include "regions/ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vorn {
namespace {

std::vector<std::string> codes(const std::vector<RegionChoice>& choices) {
  std::vector<std::string> out;
  for (const RegionChoice& choice : choices) out.emplace_back(choice.Code);
  return out;
}

TEST(Catalogue, IsInCodeOrderAndFoundByExactCode) {
  EXPECT_TRUE(std::ranges::is_sorted(Regions, {}, &Region::Code));
  auto ireland = RegionByCode("eu-west-1");
  ASSERT_TRUE(ireland);
  EXPECT_EQ(ireland->City, "Ireland");
  EXPECT_EQ(ireland->Country, "IE");
  EXPECT_EQ(ireland->Lat, 53.34);
  EXPECT_FALSE(ireland->OptIn);
  EXPECT_TRUE(RegionByCode("mx-central-1")->OptIn);
  EXPECT_FALSE(RegionByCode("EU-WEST-1"));
  EXPECT_FALSE(RegionByCode("eu-west-9"));
  EXPECT_FALSE(RegionByCode(""));
}

TEST(Haversine, GivesGreatCircleDistances) {
  EXPECT_EQ(haversine(37.57, 126.98, 37.57, 126.98), 0);
  EXPECT_NEAR(haversine(0, 0, 0, 180), 20015.09, 0.01);
  EXPECT_NEAR(haversine(0, 0, 0, -180), 20015.09, 0.01);
  EXPECT_NEAR(haversine(90, 0, -90, 0), 20015.09, 0.01);
  // Seoul to Osaka and Tokyo, as Python's math module computes them.
  EXPECT_NEAR(haversine(37.57, 126.98, 34.69, 135.5), 829.0727, 0.001);
  EXPECT_NEAR(haversine(37.57, 126.98, 35.69, 139.69), 1152.3253, 0.001);
  // Symmetric, and never NaN even for the exact antipode.
  EXPECT_DOUBLE_EQ(haversine(51.51, -0.13, -33.87, 151.21),
                   haversine(-33.87, 151.21, 51.51, -0.13));
  EXPECT_NEAR(haversine(-37.81, 144.96, 37.81, -35.04), 20015.09, 0.01);
}

TEST(RankRegions, PutsTheNearestRegionAbroadFirst) {
  std::vector<RegionChoice> seoul = RankRegions({"KR", "Seoul", 37.57, 126.98});
  ASSERT_EQ(seoul.size(), Regions.size());
  std::vector<std::string> order = codes(seoul);
  EXPECT_EQ(order[0], "ap-northeast-3");
  EXPECT_EQ(order[1], "ap-northeast-1");
  EXPECT_EQ(order.back(), "ap-northeast-2");
  EXPECT_TRUE(seoul.back().SameCountry);
  EXPECT_EQ(seoul.back().DistanceKm, 0);
  EXPECT_EQ(std::ranges::count_if(seoul, &RegionChoice::SameCountry), 1);
  EXPECT_TRUE(
      std::ranges::is_sorted(seoul.begin(), seoul.end() - 1, {}, &RegionChoice::DistanceKm));
  auto sorted = order;
  std::ranges::sort(sorted);
  EXPECT_TRUE(std::ranges::equal(sorted, Regions, {}, {}, &Region::Code));  // each region once
}

TEST(RankRegions, ComparesCountriesWithoutLetterCase) {
  std::vector<RegionChoice> choices = RankRegions({"us", "", 40.71, -74.01});
  std::vector<std::string> order = codes(choices);
  // Ties on the country break by distance: Oregon is nearer New York than N. California.
  std::vector<std::string> last4(order.end() - 4, order.end());
  EXPECT_EQ(last4, (std::vector<std::string>{"us-east-1", "us-east-2", "us-west-2", "us-west-1"}));
  EXPECT_EQ(std::ranges::count_if(choices, &RegionChoice::SameCountry), 4);
  EXPECT_EQ(order[0], "ca-central-1");  // Montreal, nearest to New York abroad
}

TEST(RankRegions, RanksByDistanceAloneInACountryWithoutRegions) {
  std::vector<RegionChoice> choices = RankRegions({"NZ", "Auckland", -36.85, 174.76});
  EXPECT_EQ(std::ranges::count_if(choices, &RegionChoice::SameCountry), 0);
  EXPECT_TRUE(std::ranges::is_sorted(choices, {}, &RegionChoice::DistanceKm));
  EXPECT_EQ(choices[0].Code, "ap-southeast-2");
}

}  // namespace
}  // namespace vorn
