// The on-demand prices a server's bill is made of, from the AWS Price List,
// kept in a cache in the state directory for a week. A price is advice: no
// look-up throws over one, it says why the price is unknown instead.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/context.h"
#include "billing/money.h"
#include "cloud/session.h"

namespace vorn {

struct Prices {
  Money instancePerHour;   // Linux, shared tenancy, no pre-installed software
  Money diskPerGBMonth;    // gp3
  Money ipv4PerHour;       // an in-use public IPv4 address
  Money transferOutPerGB;  // to the internet, the region's first paid tier
};

// What a CDN route costs, wherever its server runs: CloudFront bills each
// byte and request at the rate of the edge that serves the viewer, which is
// the one nearest the viewer. These are the rates of its United States
// edges, the same per GB as Europe's: a representative figure, not a bound
// (edges in Asia, South America or Oceania charge up to a third more).
struct CdnPrices {
  Money outPerGB;    // data out to viewers, the first paid tier
  Money perRequest;  // an HTTPS request
};

// The prices, or why there are none.
template <typename P>
struct PriceLookupOf {
  std::optional<P> prices;
  // Set when `prices` is not: "not in the price cache yet", or what the
  // Price List answered ("AccessDeniedException: ...").
  std::string unknownReason;
};
using PriceLookup = PriceLookupOf<Prices>;
using CdnPriceLookup = PriceLookupOf<CdnPrices>;

// Why `prices` cannot be what AWS charges, for a price far above any AWS
// has ("gp3 price $1000 per GB-month is beyond any AWS price"); nullopt when
// every price is plausible.
std::optional<std::string> implausiblePrice(const Prices& prices);
std::optional<std::string> implausiblePrice(const CdnPrices& prices);

// The prices of `instanceType` in `region` from the cache alone, whatever
// their age, as a dry run needs them: makes no call and creates nothing.
PriceLookup cachedPrices(const std::string& region, const std::string& instanceType);

// How long a launch waits for the Price List before it goes on without.
inline constexpr std::chrono::seconds priceListWait{15};

// The cached prices while they are less than 7 days old (a stamp in the
// future is not), else the Price List's, which then replace them in the
// cache; older cached prices when the Price List cannot be read within
// `wait`. Implausible prices, cached or read, count as none. Throws only
// when `ctx` ends.
PriceLookup currentPrices(const Context& ctx, const AWS& aws, const std::string& region,
                          const std::string& instanceType,
                          std::chrono::nanoseconds wait = priceListWait);

// CloudFront's prices from the cache alone, as cachedPrices reads the
// server's.
CdnPriceLookup cachedCdnPrices();

// CloudFront's prices as currentPrices finds the server's: a week in the
// cache, else the Price List's.
CdnPriceLookup currentCdnPrices(const Context& ctx, const AWS& aws,
                                std::chrono::nanoseconds wait = priceListWait);

}  // namespace vorn
