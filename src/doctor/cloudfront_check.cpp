// Whether the CDN route can be made: CloudFront readable, and an account
// CloudFront lets create distributions. The second has no read of its own:
// a new account learns it from the refusal of its first create.
#include <fmt/format.h>

#include "base/terminal_text.h"
#include "cloud/distribution.h"
#include "cloud/remedy.h"
#include "doctor/checks.h"

namespace vorn {

const DistributionsAnswer& accountDistributions(const Context& ctx, const AWS& aws,
                                                Findings& found) {
  if (!found.distributions) {
    DistributionsAnswer answer;
    try {
      answer.any = Distributions(aws).AccountHasAny(ctx);
    } catch (const Error& e) {
      rethrowIfInterrupt(e);
      answer.failure = e;
    }
    found.distributions = std::move(answer);
  }
  return *found.distributions;
}

CheckResult checkCloudFront(const Context& ctx, const AWS& aws, Findings& found) {
  const DistributionsAnswer& answer = accountDistributions(ctx, aws, found);
  if (answer.failure) {
    const ServiceFault* fault = answer.failure->serviceFault();
    std::string why = terminalSafe(rootMessage(*answer.failure));
    if (fault && isAccessDenied(fault->code)) {
      return warned("cloudfront", "refused: cloudfront:ListDistributions: " + why,
                    "grant the CloudFront actions `vorn policy` prints; only up --cdn and the "
                    "servers it made need them");
    }
    return warned("cloudfront", "no answer: " + why,
                  "run vorn doctor again; if it still fails, check the network connection and "
                  "any AWS_ENDPOINT_URL or proxy setting");
  }
  if (answer.any)
    return passed("cloudfront", "readable; the account has made a distribution before");
  CheckResult result = passed("cloudfront", "readable; the account has no distribution yet");
  result.notes = {
      "whether CloudFront lets a new account create distributions shows only at its first: "
      "until AWS Support verifies the account, CloudFront refuses with \"Your account must be "
      "verified before you can add new CloudFront resources\"",
      "vorn up --cdn tells: the server keeps its direct route, and once AWS Support has "
      "verified the account, vorn cdn <id> adds the CDN route"};
  return result;
}

}  // namespace vorn
