#include "billing/prices.h"

#include <fmt/format.h>

#include "artifacts/state.h"
#include "base/duration.h"
#include "billing/price_cache.h"
#include "billing/price_list.h"

namespace vorn {

namespace {

constexpr std::int64_t cacheLifetimeSeconds = 7 * 24 * 60 * 60;

// A stamp in the future is no proof of age: such a cache is read again.
bool fresh(const CachedPrices& cached, const Timestamp& now) {
  std::int64_t age = now.unixSeconds - cached.fetchedAt.unixSeconds;
  return age >= 0 && age < cacheLifetimeSeconds;
}

// Far above what AWS charges anywhere (the largest instance costs a few
// hundred dollars an hour, gp3, an address and a GB out cents), so that
// only a corrupt or hostile figure is refused.
struct PriceLimit {
  Money Prices::*member;
  const char* what;
  const char* unit;
  Money most;
};

const PriceLimit priceLimits[] = {
    {&Prices::instancePerHour, "instance", "hour", Money::fromCents(1000'00)},
    {&Prices::diskPerGBMonth, "gp3", "GB-month", Money::fromCents(1'00)},
    {&Prices::ipv4PerHour, "public IPv4", "hour", Money::fromCents(1'00)},
    {&Prices::transferOutPerGB, "data out", "GB", Money::fromCents(1'00)},
};

// The cached prices unless they are beyond belief.
std::optional<CachedPrices> plausible(std::optional<CachedPrices> cached) {
  if (cached && implausiblePrice(cached->prices)) return std::nullopt;
  return cached;
}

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

}  // namespace

std::optional<std::string> implausiblePrice(const Prices& prices) {
  for (const PriceLimit& limit : priceLimits) {
    Money price = prices.*limit.member;
    if (price > limit.most) {
      return fmt::format("{} price ${} per {} is beyond any AWS price", limit.what, price.exact(),
                         limit.unit);
    }
  }
  return std::nullopt;
}

PriceLookup cachedPrices(const std::string& region, const std::string& instanceType) {
  try {
    std::string path = priceCachePath(StateDirPath(), region, instanceType);
    std::optional<CachedPrices> cached = readPriceCache(path);
    if (cached) {
      if (std::optional<std::string> why = implausiblePrice(cached->prices)) {
        return {std::nullopt, fmt::format("read price cache {}: the {}", path, *why)};
      }
      return {cached->prices, ""};
    }
    return {std::nullopt, "not cached yet: vorn up reads the prices from the AWS Price List"};
  } catch (const Error& e) {
    return {std::nullopt, e.message()};
  }
}

PriceLookup currentPrices(const Context& ctx, const AWS& aws, const std::string& region,
                          const std::string& instanceType, std::chrono::nanoseconds wait) {
  std::string path;
  std::optional<CachedPrices> cached;
  try {
    path = priceCachePath(StateDir(), region, instanceType);
    cached = plausible(readPriceCache(path));
  } catch (const Error&) {
    // A cache that cannot be read is read again from AWS.
  }
  Timestamp now = Timestamp::now();
  if (cached && fresh(*cached, now)) return {cached->prices, ""};
  Prices prices;
  try {
    prices = fetchPrices(ctx.withTimeout(wait), aws, region, instanceType);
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
  if (!path.empty()) {
    try {
      writePriceCache(path, region, instanceType, {prices, now});
    } catch (const Error&) {
      // Without a cache the next launch only asks AWS again.
    }
  }
  return {prices, ""};
}

}  // namespace vorn
