// What a server costs a month before any traffic, as a launch shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "billing/month_usage.h"
#include "billing/prices.h"

namespace vorn {

// "about $57.32/month (instance $52.93, disk $2.74, IPv4 $3.65) + $0.13 per
// GB out beyond 100 GB free" for a server with a `volumeSizeGB` root
// volume; each part rounded to the cent and the total their sum. Without
// prices: "price unknown (<reason>)". A server with a CDN route (`cdn`
// set) adds " + $0.085 per GB via CloudFront beyond 1 TB free", the price
// exact, or " + CloudFront price unknown (<reason>)".
std::string costEstimate(const PriceLookup& lookup, std::int64_t volumeSizeGB,
                         const std::optional<CdnPriceLookup>& cdn = std::nullopt);

}  // namespace vorn
