// The region exists for the account and is enabled.
#include <fmt/format.h>

#include "base/shell_quote.h"
#include "base/terminal_text.h"
#include "doctor/checks.h"

namespace vorn {

namespace {

// EC2's answer to a call signed for a region the account has not enabled.
bool refusedAsDisabled(const Error& e) {
  const ServiceFault* fault = e.serviceFault();
  return fault && (fault->code == "OptInRequired" || fault->code == "AuthFailure" ||
                   fault->code == "UnrecognizedClientException");
}

std::optional<std::string> optInStatus(const Context& ctx, const AWS& aws) {
  try {
    return aws.RegionOptInStatus(ctx, aws.Region);
  } catch (const Error& e) {
    if (!refusedAsDisabled(e) || aws.Region == alwaysEnabledRegion) throw;
    return aws.inRegion(alwaysEnabledRegion).RegionOptInStatus(ctx, aws.Region);
  }
}

}  // namespace

CheckResult checkRegion(const Context& ctx, const AWS& aws, Findings& found) {
  std::string region = terminalSafe(aws.Region);
  std::optional<std::string> status;
  try {
    status = optInStatus(ctx, aws);
  } catch (const Error& e) {
    rethrowIfInterrupt(e);
    // Unknown is not disabled: the checks after this one still ask the
    // region, and say what they meet.
    found.regionUsable = true;
    return warned(
        "region",
        fmt::format("could not ask EC2 about {}: {}", region, terminalSafe(rootMessage(e))),
        "allow ec2:DescribeRegions (see `vorn policy`), or check the network connection");
  }
  if (!status) {
    return failed("region", fmt::format("{} is not a region of this account", region),
                  "pick a region from `vorn regions` and pass it with --region");
  }
  if (*status == "not-opted-in") {
    return failed("region", fmt::format("{} is not enabled for this account", region),
                  fmt::format("enable it: aws account enable-region --region-name {} (or the "
                              "console's Account page, AWS Regions); it takes a few minutes",
                              terminalSafe(shellQuote(aws.Region))));
  }
  found.regionUsable = true;
  return passed("region", fmt::format("{} is enabled ({})", region, terminalSafe(*status)));
}

}  // namespace vorn
