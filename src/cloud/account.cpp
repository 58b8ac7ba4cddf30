// What the account says about itself: who the credentials are, whether a
// region is enabled, and its quotas.
#include <fmt/format.h>

#include "cloud/aws/service_quotas.h"
#include "cloud/aws/sts.h"
#include "cloud/ec2_calls.h"
#include "cloud/session.h"

namespace vorn {

CallerIdentity AWS::GetCallerIdentity(const Context& ctx,
                                      std::optional<std::chrono::nanoseconds>& clockSkew) const {
  aws::ServiceClient sts = aws::stsClient(serviceConfig(*this, "sts"));
  try {
    aws::CallerIdentity identity = aws::getCallerIdentity(ctx, sts);
    clockSkew = sts.measuredClockSkew();
    return {identity.account, identity.arn};
  } catch (const Error& e) {
    clockSkew = sts.measuredClockSkew();
    throw wrapf(e, "get caller identity: ");
  }
}

std::optional<std::string> AWS::RegionOptInStatus(const Context& ctx,
                                                  const std::string& region) const {
  auto statuses = RegionOptInStatuses(ctx);
  auto found = statuses.find(region);
  if (found == statuses.end()) return std::nullopt;
  return found->second;
}

std::map<std::string, std::string, std::less<>> AWS::RegionOptInStatuses(const Context& ctx) const {
  aws::XmlDocument answer =
      ec2Call(*this, ctx, "DescribeRegions", {{"AllRegions", true}}, "describe regions: ");
  std::map<std::string, std::string, std::less<>> statuses;
  for (pugi::xml_node item : aws::xmlSelect(answer.root(), "regionInfo/item")) {
    statuses.emplace(aws::xmlText(item, "regionName"), aws::xmlText(item, "optInStatus"));
  }
  return statuses;
}

std::optional<double> AWS::EC2Quota(const Context& ctx, const std::string& quotaCode) const {
  aws::ServiceClient quotas = aws::serviceQuotasClient(serviceConfig(*this, "service_quotas"));
  try {
    return aws::getServiceQuota(ctx, quotas, "ec2", quotaCode);
  } catch (const Error& e) {
    throw wrapf(e, "get service quota {}: ", quotaCode);
  }
}

}  // namespace vorn
