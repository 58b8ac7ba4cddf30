// The prices vorn last read from the Price List, one small file per region
// and instance type under the state directory's cache/ folder, where no
// reader of deployment records looks.
#pragma once

#include <optional>
#include <string>

#include "base/timestamp.h"
#include "billing/prices.h"

namespace vorn {

struct CachedPrices {
  Prices prices;
  Timestamp fetchedAt;
};

// "<stateDir>/cache/prices-<region>-<instanceType>.json". Throws Error for
// a region or type that cannot be part of a file name.
std::string priceCachePath(const std::string& stateDir, const std::string& region,
                           const std::string& instanceType);

// The cached prices, or nullopt when there are none. Throws Error for a
// file that cannot be read or is not a price cache.
std::optional<CachedPrices> readPriceCache(const std::string& path);

// Replaces the file in one step (mode 0600, its folder 0700).
void writePriceCache(const std::string& path, const std::string& region,
                     const std::string& instanceType, const CachedPrices& cached);

}  // namespace vorn
