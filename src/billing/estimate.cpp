#include "billing/estimate.h"

#include <fmt/format.h>

#include "base/error.h"

namespace vorn {

namespace {

std::string serverEstimate(const PriceLookup& lookup, std::int64_t volumeSizeGB) {
  if (!lookup.prices) return fmt::format("price unknown ({})", lookup.unknownReason);
  const Prices& p = *lookup.prices;
  try {
    Money instance = p.instancePerHour.times(hoursPerMonth).roundedToCents();
    Money disk = p.diskPerGBMonth.times(volumeSizeGB).roundedToCents();
    Money ipv4 = p.ipv4PerHour.times(hoursPerMonth).roundedToCents();
    return fmt::format(
        "about {}/month (instance {}, disk {}, IPv4 {}) + {} per GB out beyond 100 GB free",
        (instance + disk + ipv4).format(), instance.format(), disk.format(), ipv4.format(),
        p.transferOutPerGB.format());
  } catch (const Error& e) {
    return fmt::format("price unknown ({})", e.message());
  }
}

}  // namespace

std::string costEstimate(const PriceLookup& lookup, std::int64_t volumeSizeGB,
                         const std::optional<CdnPriceLookup>& cdn) {
  std::string line = serverEstimate(lookup, volumeSizeGB);
  if (!cdn) return line;
  // A CloudFront rate is a fraction of a cent that rounding would misstate.
  if (!cdn->prices) {
    // One reason for both, as when nothing is cached yet, is said once.
    bool sameReason = !lookup.prices && lookup.unknownReason == cdn->unknownReason;
    if (sameReason) return line + " + CloudFront's price unknown too";
    return line + fmt::format(" + CloudFront price unknown ({})", cdn->unknownReason);
  }
  return line + fmt::format(" + ${} per GB via CloudFront beyond 1 TB free",
                            cdn->prices->outPerGB.exact());
}

}  // namespace vorn
