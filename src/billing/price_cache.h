// The prices vorn last read from the Price List, one small file per region
// and instance type and one for CloudFront's under the state directory's cache/ folder, where no
// reader of deployment records looks.
#pragma once

#include <optional>
#include <string>

#include "base/timestamp.h"
#include "billing/prices.h"

namespace vorn {

template <typename P>
struct Cached {
  P prices;
  Timestamp fetchedAt;
};
using CachedPrices = Cached<Prices>;
using CachedCdnPrices = Cached<CdnPrices>;

// "<stateDir>/cache/prices-<region>-<instanceType>.json". Throws Error for
// a region or type that cannot be part of a file name.
std::string priceCachePath(const std::string& stateDir, const std::string& region,
                           const std::string& instanceType);

// The cached prices, or nullopt when there are none. Throws Error for a
// file that cannot be read, is not a price cache or holds a price beyond
// belief.
std::optional<CachedPrices> readPriceCache(const std::string& path);

// Replaces the file in one step (mode 0600, its folder 0700).
void writePriceCache(const std::string& path, const std::string& region,
                     const std::string& instanceType, const CachedPrices& cached);

// CloudFront's prices, the same for every region: "<stateDir>/cache/
// prices-cloudfront.json", read and written as the others are.
std::string cdnPriceCachePath(const std::string& stateDir);
std::optional<CachedCdnPrices> readCdnPriceCache(const std::string& path);
void writeCdnPriceCache(const std::string& path, const CachedCdnPrices& cached);

}  // namespace vorn
