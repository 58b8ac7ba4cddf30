#include "billing/price_list.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "cloud/cloud_test_fixture.h"
#include "support/error_of.h"

namespace vorn {
namespace {

// A product document with on-demand dimensions {beginRange, USD} and,
// where given, a cheaper reserved price that must not be taken.
nlohmann::json product(std::vector<std::pair<const char*, const char*>> tiers,
                       const char* reserved = nullptr, const char* unit = "GB") {
  nlohmann::json dimensions = nlohmann::json::object();
  for (const auto& [begin, usd] : tiers) {
    dimensions[std::string("SKU.JRTCKXETXF.") + begin] = {
        {"unit", unit}, {"beginRange", begin}, {"pricePerUnit", {{"USD", usd}}}};
  }
  nlohmann::json doc = {
      {"product", {{"attributes", {{"usagetype", "APN2-DataTransfer-Out-Bytes"}}}}},
      {"terms", {{"OnDemand", {{"SKU.JRTCKXETXF", {{"priceDimensions", dimensions}}}}}}}};
  if (reserved) {
    doc["terms"]["Reserved"] = {
        {"SKU.4NA7Y494T4",
         {{"priceDimensions", {{"SKU.4NA7Y494T4.1", {{"pricePerUnit", {{"USD", reserved}}}}}}}}}};
  }
  return doc;
}

TEST(OnDemandPrice, TheCheapestTierThatIsNotFree) {
  struct Case {
    nlohmann::json document;
    const char* price;
  };
  for (const Case& c : std::initializer_list<Case>{
           {product({{"0", "0.0816000000"}}, "0.0500000000"), "0.0816"},
           // Tiers are keyed by rate code, not ordered by range.
           {product({{"10240", "0.085"}, {"1", "0.09"}, {"0", "0.0000000000"}}), "0.09"},
           {product({{"51200", "0.07"}, {"0", "0.126"}}), "0.126"},
           {product({{"0", "0.00"}}), "0"},
       }) {
    EXPECT_EQ(onDemandPrice(c.document, "GB"), Money::parse(c.price)) << c.document.dump();
  }
}

TEST(OnDemandPrice, ADocumentWithoutOneIsAnError) {
  nlohmann::json reservedOnly = product({}, "0.05");
  nlohmann::json offersNotAnObject = product({{"0", "0.1"}});
  offersNotAnObject["terms"]["OnDemand"]["SKU.JRTCKXETXF"] = "free";
  nlohmann::json notAPrice = product({{"0", "0.1"}});
  notAPrice["terms"]["OnDemand"]["SKU.JRTCKXETXF"]["priceDimensions"]["SKU.JRTCKXETXF.0"]
           ["pricePerUnit"]["USD"] = "-1";
  for (const nlohmann::json& document :
       {reservedOnly, offersNotAnObject, notAPrice, nlohmann::json::array()}) {
    EXPECT_THROW(onDemandPrice(document, "GB"), Error) << document.dump();
  }
}

TEST(OnDemandPrice, APricePerAnotherUnitIsAnError) {
  EXPECT_EQ(vorn::testing::errorOf([] {
              onDemandPrice(product({{"0", "59.57"}}, nullptr, "Mo"), "Hrs");
            }),
            "a price is per \"Mo\", not per \"Hrs\"");
  EXPECT_EQ(vorn::testing::errorOf([] {
              onDemandPrice(product({{"0", "0.09"}}), "GB-Mo");
            }),
            "a price is per \"GB\", not per \"GB-Mo\"");
  nlohmann::json noUnit = product({{"0", "0.09"}});
  noUnit["terms"]["OnDemand"]["SKU.JRTCKXETXF"]["priceDimensions"]["SKU.JRTCKXETXF.0"].erase(
      "unit");
  EXPECT_THROW(onDemandPrice(noUnit, "GB"), Error);
}

class PriceListTest : public vorn::testing::CloudTest {};

TEST_F(PriceListTest, TheFourPricesOfAServerFromThePriceList) {
  struct Case {
    const char* region;
    const char* instanceType;
    Prices prices;
  };
  auto usd = [](const char* text) { return Money::parse(text); };
  for (const Case& c : std::initializer_list<Case>{
           {"ap-northeast-2",
            "c7g.large",
            {usd("0.0816"), usd("0.0912"), usd("0.005"), usd("0.126")}},
           // The free first gigabyte is no first tier.
           {"us-east-1", "c7g.large", {usd("0.0725"), usd("0.08"), usd("0.005"), usd("0.09")}},
           {"eu-west-1", "t3.micro", {usd("0.0114"), usd("0.088"), usd("0.005"), usd("0.09")}},
       }) {
    Prices p = fetchPrices(ctx, session(c.region), c.region, c.instanceType);
    EXPECT_EQ(std::tie(p.instancePerHour, p.diskPerGBMonth, p.ipv4PerHour, p.transferOutPerGB),
              std::tie(c.prices.instancePerHour, c.prices.diskPerGBMonth, c.prices.ipv4PerHour,
                       c.prices.transferOutPerGB))
        << c.region << " " << c.instanceType;
  }
  for (const auto& call : fake().calls("GetProducts")) {
    EXPECT_EQ(call["region"], "us-east-1");
  }
  EXPECT_EQ(
      vorn::testing::errorOf([&] { fetchPrices(ctx, session(), "ap-northeast-2", "x9.large"); }),
      "the Price List has no x9.large price in ap-northeast-2");
}

TEST_F(PriceListTest, CloudFrontsUnitedStatesEdgePrices) {
  CdnPrices p = fetchCdnPrices(ctx, session());
  EXPECT_EQ(p.outPerGB, Money::parse("0.085"));
  EXPECT_EQ(p.perRequest, Money::parse("0.000001"));
  EXPECT_EQ(vorn::testing::callCount(fake(), "GetProducts"), 2u);
}

}  // namespace
}  // namespace vorn
