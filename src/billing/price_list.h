// Which Price List products make up a server's bill, and how their
// on-demand prices are read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "billing/money.h"
#include "billing/prices.h"
#include "cloud/session.h"

namespace vorn {

// The on-demand price per `unit` ("Hrs", "GB-Mo", "GB") of one Price List
// product (a parsed document of GetProducts): its cheapest tier that is not
// free, or 0 when every tier is. Throws Error when the document holds no
// on-demand USD price, or one per another unit.
Money onDemandPrice(const nlohmann::json& product, std::string_view unit);

// The instance, gp3, in-use public IPv4 and internet-out prices of
// `instanceType` in `region`, four Price List queries. Throws Error, its
// message saying which price is missing or what the Price List answered.
Prices fetchPrices(const Context& ctx, const AWS& aws, const std::string& region,
                   const std::string& instanceType);

// CloudFront's data out and HTTPS request prices at its United States edges
// (see CdnPrices), two Price List queries. Throws as fetchPrices does.
CdnPrices fetchCdnPrices(const Context& ctx, const AWS& aws);

}  // namespace vorn
