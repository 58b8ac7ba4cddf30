#include "billing/prices.h"

#include <fmt/format.h>

#include "artifacts/state.h"
#include "base/duration.h"
#include "billing/price_cache.h"
#include "billing/price_list.h"

namespace vorn {

namespace {

constexpr std::int64_t cacheLifetimeSeconds = 7 * 24 * 60 * 60;

bool fresh(const CachedPrices& cached, const Timestamp& now) {
  return now.unixSeconds - cached.fetchedAt.unixSeconds < cacheLifetimeSeconds;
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

PriceLookup cachedPrices(const std::string& region, const std::string& instanceType) {
  try {
    std::optional<CachedPrices> cached =
        readPriceCache(priceCachePath(StateDirPath(), region, instanceType));
    if (cached) return {cached->prices, ""};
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
    cached = readPriceCache(path);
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
