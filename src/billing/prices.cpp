#include "billing/prices.h"

#include <functional>

#include <fmt/format.h>

#include "artifacts/state.h"
#include "base/duration.h"
#include "billing/price_cache.h"
#include "billing/price_list.h"

namespace vorn {

namespace {

constexpr std::int64_t cacheLifetimeSeconds = 7 * 24 * 60 * 60;

// A stamp in the future is no proof of age: such a cache is read again.
template <typename P>
bool fresh(const Cached<P>& cached, const Timestamp& now) {
  std::int64_t age = now.unixSeconds - cached.fetchedAt.unixSeconds;
  return age >= 0 && age < cacheLifetimeSeconds;
}

// Far above what AWS charges anywhere (the largest instance costs a few
// hundred dollars an hour, gp3, an address and a GB out cents), so that
// only a corrupt or hostile figure is refused.
template <typename P>
struct PriceLimit {
  Money P::*member;
  const char* what;
  const char* unit;
  Money most;
};

const PriceLimit<Prices> priceLimits[] = {
    {&Prices::instancePerHour, "instance", "hour", Money::fromCents(1000'00)},
    {&Prices::diskPerGBMonth, "gp3", "GB-month", Money::fromCents(1'00)},
    {&Prices::ipv4PerHour, "public IPv4", "hour", Money::fromCents(1'00)},
    {&Prices::transferOutPerGB, "data out", "GB", Money::fromCents(1'00)},
};

// CloudFront charges a hundred-thousandth of a dollar per request at most.
const PriceLimit<CdnPrices> cdnPriceLimits[] = {
    {&CdnPrices::outPerGB, "CloudFront data out", "GB", Money::fromCents(1'00)},
    {&CdnPrices::perRequest, "CloudFront request", "request", Money::fromCents(1)},
};

template <typename P, std::size_t N>
std::optional<std::string> beyondLimits(const P& prices, const PriceLimit<P> (&limits)[N]) {
  for (const PriceLimit<P>& limit : limits) {
    Money price = prices.*limit.member;
    if (price > limit.most) {
      return fmt::format("{} price ${} per {} is beyond any AWS price", limit.what, price.exact(),
                         limit.unit);
    }
  }
  return std::nullopt;
}

// Where one kind of prices is cached and read from.
template <typename P>
struct PriceSource {
  std::string path;  // "" when the cache cannot be named
  std::function<std::optional<Cached<P>>(const std::string&)> read;
  std::function<void(const std::string&, const Cached<P>&)> write;
  std::function<P(const Context&)> fetch;
};

// What the Price List said, or why it could not be asked.
std::string unknownBecause(const Error& e, std::chrono::nanoseconds wait) {
  if (e.is(ErrorKind::deadlineExceeded)) {
    return fmt::format("the AWS Price List did not answer within {}", formatDuration(wait));
  }
  const ServiceFault* fault = e.serviceFault();
  if (fault == nullptr) return e.message();
  if (fault->message.empty()) return fmt::format("the AWS Price List answered {}", fault->code);
  return fmt::format("the AWS Price List answered {}: {}", fault->code, fault->message);
}

template <typename P>
PriceLookupOf<P> fromCache(const std::string& path,
                           std::optional<Cached<P>> (*read)(const std::string&)) {
  try {
    std::optional<Cached<P>> cached = read(path);
    if (cached) return {cached->prices, ""};
    return {std::nullopt, "not cached yet: vorn up reads the prices from the AWS Price List"};
  } catch (const Error& e) {
    return {std::nullopt, e.message()};
  }
}

template <typename P>
PriceLookupOf<P> current(const Context& ctx, const PriceSource<P>& source,
                         std::chrono::nanoseconds wait) {
  std::optional<Cached<P>> cached;
  try {
    if (!source.path.empty()) cached = source.read(source.path);
  } catch (const Error&) {
    // A cache that cannot be read is read again from AWS.
  }
  Timestamp now = Timestamp::now();
  if (cached && fresh(*cached, now)) return {cached->prices, ""};
  P prices;
  try {
    prices = source.fetch(ctx.withTimeout(wait));
  } catch (const Error& e) {
    ctx.throwIfDone();
    // Prices a week old beat none.
    if (cached) return {cached->prices, ""};
    return {std::nullopt, unknownBecause(e, wait)};
  }
  if (std::optional<std::string> why = implausiblePrice(prices)) {
    if (cached) return {cached->prices, ""};
    return {std::nullopt, "the AWS Price List's " + *why};
  }
  if (!source.path.empty()) {
    try {
      source.write(source.path, {prices, now});
    } catch (const Error&) {
      // Without a cache the next launch only asks AWS again.
    }
  }
  return {prices, ""};
}

}  // namespace

std::optional<std::string> implausiblePrice(const Prices& prices) {
  return beyondLimits(prices, priceLimits);
}

std::optional<std::string> implausiblePrice(const CdnPrices& prices) {
  return beyondLimits(prices, cdnPriceLimits);
}

PriceLookup cachedPrices(const std::string& region, const std::string& instanceType) {
  try {
    return fromCache(priceCachePath(StateDirPath(), region, instanceType), readPriceCache);
  } catch (const Error& e) {
    return {std::nullopt, e.message()};
  }
}

CdnPriceLookup cachedCdnPrices() {
  try {
    return fromCache(cdnPriceCachePath(StateDirPath()), readCdnPriceCache);
  } catch (const Error& e) {
    return {std::nullopt, e.message()};
  }
}

PriceLookup currentPrices(const Context& ctx, const AWS& aws, const std::string& region,
                          const std::string& instanceType, std::chrono::nanoseconds wait) {
  PriceSource<Prices> source{
      "", readPriceCache,
      [&](const std::string& path, const CachedPrices& cached) {
        writePriceCache(path, region, instanceType, cached);
      },
      [&](const Context& asked) { return fetchPrices(asked, aws, region, instanceType); }};
  try {
    source.path = priceCachePath(StateDir(), region, instanceType);
  } catch (const Error&) {
    // Without a cache the prices are only read.
  }
  return current(ctx, source, wait);
}

CdnPriceLookup currentCdnPrices(const Context& ctx, const AWS& aws, std::chrono::nanoseconds wait) {
  PriceSource<CdnPrices> source{"", readCdnPriceCache, writeCdnPriceCache,
                                [&](const Context& asked) { return fetchCdnPrices(asked, aws); }};
  try {
    source.path = cdnPriceCachePath(StateDir());
  } catch (const Error&) {
    // Without a cache the prices are only read.
  }
  return current(ctx, source, wait);
}

}  // namespace vorn
