#include "billing/price_list.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/quote.h"
#include "base/strings.h"

namespace vorn {

namespace {

using Filters = std::vector<std::pair<std::string, std::string>>;

// A tier's lower bound ("0", "100", "10240"); an absent one starts at 0.
double tierStart(const nlohmann::json& dimension) {
  double start = 0;
  auto begin = dimension.find("beginRange");
  if (begin != dimension.end() && begin->is_string()) parseFloat(begin->get<std::string>(), start);
  return start;
}

struct Tier {
  double start;
  Money price;
  std::string unit;
};

std::vector<Tier> onDemandTiers(const nlohmann::json& product) {
  std::vector<Tier> tiers;
  const nlohmann::json offers =
      product.value("/terms/OnDemand"_json_pointer, nlohmann::json::object());
  for (const auto& offer : offers.items()) {
    const nlohmann::json dimensions =
        offer.value().value("priceDimensions", nlohmann::json::object());
    for (const auto& dimension : dimensions.items()) {
      const nlohmann::json usd =
          dimension.value().value("/pricePerUnit/USD"_json_pointer, nlohmann::json());
      if (usd.is_string()) {
        const nlohmann::json unit = dimension.value().value("unit", nlohmann::json());
        tiers.push_back({tierStart(dimension.value()), Money::parse(usd.get<std::string>()),
                         unit.is_string() ? unit.get<std::string>() : ""});
      }
    }
  }
  return tiers;
}

std::string attribute(const nlohmann::json& product, const char* name) {
  const nlohmann::json value =
      product.value(nlohmann::json::json_pointer("/product/attributes") / name, nlohmann::json());
  return value.is_string() ? value.get<std::string>() : "";
}

std::vector<nlohmann::json> products(const Context& ctx, const AWS& aws,
                                     const std::string& serviceCode, const Filters& filters) {
  std::vector<nlohmann::json> parsed;
  for (const std::string& document : aws.PriceListProducts(ctx, serviceCode, filters)) {
    try {
      parsed.push_back(nlohmann::json::parse(document));
    } catch (const nlohmann::json::exception&) {
      throw errorf("a {} product is not JSON", serviceCode);
    }
  }
  return parsed;
}

// The price per `unit` of the first product `pick` accepts.
template <typename Pick>
Money priceOf(const std::vector<nlohmann::json>& found, const std::string& what,
              std::string_view unit, Pick pick) {
  for (const nlohmann::json& product : found) {
    try {
      if (pick(product)) return onDemandPrice(product, unit);
    } catch (const nlohmann::json::exception&) {
      throw errorf("the Price List's {} is not in the shape of a product", what);
    } catch (const Error& e) {
      throw wrapf(e, "the Price List's {}: ", what);
    }
  }
  throw errorf("the Price List has no {}", what);
}

bool anyProduct(const nlohmann::json&) { return true; }

}  // namespace

Money onDemandPrice(const nlohmann::json& product, std::string_view unit) {
  std::vector<Tier> tiers;
  try {
    tiers = onDemandTiers(product);
  } catch (const nlohmann::json::exception&) {
    throw Error("a product's on-demand terms are not in the Price List's shape");
  }
  if (tiers.empty()) throw Error("a product has no on-demand USD price");
  // A price per month read as a price per hour would be off 730 times.
  for (const Tier& tier : tiers) {
    if (tier.unit != unit) {
      throw errorf("a price is per {}, not per {}", goQuote(tier.unit), goQuote(unit));
    }
  }
  std::sort(tiers.begin(), tiers.end(),
            [](const Tier& a, const Tier& b) { return a.start < b.start; });
  for (const Tier& tier : tiers) {
    if (tier.price > Money()) return tier.price;
  }
  return Money();
}

Prices fetchPrices(const Context& ctx, const AWS& aws, const std::string& region,
                   const std::string& instanceType) {
  Prices prices;
  prices.instancePerHour =
      priceOf(products(ctx, aws, "AmazonEC2",
                       {{"regionCode", region},
                        {"instanceType", instanceType},
                        {"operatingSystem", "Linux"},
                        {"tenancy", "Shared"},
                        {"preInstalledSw", "NA"},
                        {"capacitystatus", "Used"}}),
              fmt::format("{} price in {}", instanceType, region), "Hrs", anyProduct);
  prices.diskPerGBMonth = priceOf(
      products(ctx, aws, "AmazonEC2",
               {{"regionCode", region}, {"productFamily", "Storage"}, {"volumeApiName", "gp3"}}),
      fmt::format("gp3 price in {}", region), "GB-Mo", anyProduct);
  // The group holds the idle address's price too.
  prices.ipv4PerHour = priceOf(
      products(ctx, aws, "AmazonVPC", {{"regionCode", region}, {"group", "VPCPublicIPv4Address"}}),
      fmt::format("public IPv4 price in {}", region), "Hrs", [](const nlohmann::json& product) {
        return attribute(product, "usagetype").ends_with("PublicIPv4:InUseAddress");
      });
  prices.transferOutPerGB =
      priceOf(products(ctx, aws, "AWSDataTransfer",
                       {{"fromRegionCode", region},
                        {"toLocation", "External"},
                        {"transferType", "AWS Outbound"}}),
              fmt::format("data transfer price in {}", region), "GB", anyProduct);
  return prices;
}

CdnPrices fetchCdnPrices(const Context& ctx, const AWS& aws) {
  // The usage type names the edge location group: "US-" its United States edges.
  CdnPrices prices;
  prices.outPerGB =
      priceOf(products(ctx, aws, "AmazonCloudFront", {{"usagetype", "US-DataTransfer-Out-Bytes"}}),
              "CloudFront data out price", "GB", anyProduct);
  prices.perRequest =
      priceOf(products(ctx, aws, "AmazonCloudFront", {{"usagetype", "US-Requests-Tier2-HTTPS"}}),
              "CloudFront HTTPS request price", "Requests", anyProduct);
  return prices;
}

}  // namespace vorn
