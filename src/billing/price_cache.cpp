#include "billing/price_cache.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/files.h"
#include "base/json_writer.h"
#include "base/quote.h"

namespace vorn {

namespace {

// A cache file is a few hundred bytes.
constexpr std::size_t maxCacheBytes = 64 * 1024;

// Region and instance type names: lower-case letters, digits, '-' and '.'.
bool fileNamePart(const std::string& name) {
  return !name.empty() && name.front() != '.' && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

template <typename P>
struct PriceField {
  const char* name;
  Money P::*member;
};

constexpr PriceField<Prices> priceFields[] = {
    {"instance_per_hour", &Prices::instancePerHour},
    {"disk_per_gb_month", &Prices::diskPerGBMonth},
    {"ipv4_per_hour", &Prices::ipv4PerHour},
    {"transfer_out_per_gb", &Prices::transferOutPerGB},
};

constexpr PriceField<CdnPrices> cdnPriceFields[] = {
    {"cloudfront_out_per_gb", &CdnPrices::outPerGB},
    {"cloudfront_per_request", &CdnPrices::perRequest},
};

std::string textField(const nlohmann::json& cache, const char* name) {
  auto field = cache.find(name);
  if (field == cache.end() || !field->is_string()) throw errorf("no {} text", name);
  return field->get<std::string>();
}

template <typename P, std::size_t N>
Cached<P> parseCache(const std::string& text, const PriceField<P> (&fields)[N]) {
  nlohmann::json cache = nlohmann::json::parse(text, nullptr, false);
  if (!cache.is_object()) throw Error("not a JSON object");
  Cached<P> cached;
  std::optional<Timestamp> fetchedAt = parseRFC3339(textField(cache, "fetched_at"));
  if (!fetchedAt) throw Error("fetched_at is not an RFC 3339 time");
  cached.fetchedAt = *fetchedAt;
  for (const PriceField<P>& field : fields) {
    cached.prices.*field.member = Money::parse(textField(cache, field.name));
  }
  if (std::optional<std::string> why = implausiblePrice(cached.prices)) throw Error("the " + *why);
  return cached;
}

template <typename P, std::size_t N>
std::optional<Cached<P>> readCache(const std::string& path, const PriceField<P> (&fields)[N]) {
  try {
    std::optional<std::string> text = readFileIfExists(path, maxCacheBytes);
    if (!text) return std::nullopt;
    return parseCache(*text, fields);
  } catch (const Error& e) {
    throw wrapf(e, "read price cache {}: ", path);
  }
}

// `cache` (what the prices are of) with the stamp and prices added.
template <typename P, std::size_t N>
void writeCache(const std::string& path, JsonValue cache, const Cached<P>& cached,
                const PriceField<P> (&fields)[N]) {
  cache.add("fetched_at", formatRFC3339(cached.fetchedAt));
  for (const PriceField<P>& field : fields) {
    cache.add(field.name, (cached.prices.*field.member).exact());
  }
  std::string dir = path.substr(0, path.rfind('/'));
  makeDirs(dir, 0700);
  restrictOwnDirectory(dir, 0700);
  replaceFile(path, marshalIndent(cache) + "\n", 0600);
}

}  // namespace

std::string priceCachePath(const std::string& stateDir, const std::string& region,
                           const std::string& instanceType) {
  if (!fileNamePart(region) || !fileNamePart(instanceType)) {
    throw errorf("no price cache for region {} and instance type {}", goQuote(region),
                 goQuote(instanceType));
  }
  return joinPath(joinPath(stateDir, "cache"), "prices-" + region + "-" + instanceType + ".json");
}

std::optional<CachedPrices> readPriceCache(const std::string& path) {
  return readCache(path, priceFields);
}

void writePriceCache(const std::string& path, const std::string& region,
                     const std::string& instanceType, const CachedPrices& cached) {
  JsonValue cache = JsonValue::record();
  cache.add("region", region);
  cache.add("instance_type", instanceType);
  writeCache(path, std::move(cache), cached, priceFields);
}

std::string cdnPriceCachePath(const std::string& stateDir) {
  return joinPath(joinPath(stateDir, "cache"), "prices-cloudfront.json");
}

std::optional<CachedCdnPrices> readCdnPriceCache(const std::string& path) {
  return readCache(path, cdnPriceFields);
}

void writeCdnPriceCache(const std::string& path, const CachedCdnPrices& cached) {
  writeCache(path, JsonValue::record().add("service", "AmazonCloudFront"), cached, cdnPriceFields);
}

}  // namespace vorn
