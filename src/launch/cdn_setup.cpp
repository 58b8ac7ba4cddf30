#include "launch/cdn_setup.h"

#include <sstream>

#include "artifacts/cdn_route.h"
#include "base/shell_quote.h"
#include "cloud/remedy.h"

namespace vorn {

bool originRuleFitsProxyGroup(const ManagedPrefixList& prefixList, const ExtraPorts& extra) {
  return proxyIngressRuleCount(extra) + prefixList.MaxEntries <= securityGroupRuleQuota;
}

std::string openCdnOrigin(const Context& ctx, const AWS& aws, const std::string& deploymentID,
                          const std::string& proxyGroupID, const std::string& vpcID,
                          const ExtraPorts& extra,
                          const std::function<void(const std::string&)>& ownGroup,
                          const Progress& progress) {
  ManagedPrefixList prefixList = aws.CloudFrontOriginPrefixList(ctx);
  std::string originGroupID;
  if (!originRuleFitsProxyGroup(prefixList, extra)) {
    originGroupID = aws.CreateOriginSecurityGroup(ctx, deploymentID, vpcID);
    ownGroup(originGroupID);
  }
  const std::string& group = originGroupID.empty() ? proxyGroupID : originGroupID;
  aws.AuthorizePrefixListIngress(ctx, group, cdnOriginPort, prefixList.ID,
                                 cdnOriginRuleDescription);
  progress.emit("CDN origin {}/tcp open to CloudFront ({}, weight {}) in {}", cdnOriginPort,
                prefixList.ID, prefixList.MaxEntries,
                originGroupID.empty() ? "the server's group" : "second group " + originGroupID);
  return originGroupID;
}

DistributionSpec cdnDistributionSpec(const Deployment& record, const std::string& originDomain) {
  return {.DeploymentID = record.ID,
          .OriginDomain = originDomain,
          .OriginPort = cdnOriginPort,
          .OriginHeaderName = std::string(cdnOriginHeader),
          .OriginHeaderValue = record.Secrets->Cdn->OriginToken};
}

void tagCdnDomain(const Context& ctx, const AWS& aws, const Deployment& record) {
  aws.TagInstance(ctx, record.InstanceID, std::string(cdnDomainKey), record.Cdn->Domain);
}

void warnCdnFailure(const Progress& progress, const Error& e, const std::string& stillWorks,
                    const std::string& deploymentID) {
  progress.emit("warning: {}", e.message());
  if (std::optional<Remedy> remedy = RemedyFor(e)) {
    std::istringstream lines(remedy->text());
    for (std::string line; std::getline(lines, line);) progress.emit("{}", line);
  }
  progress.emit("{}; run 'vorn cdn {}' to set up or repair the CDN route", stillWorks,
                shellQuote(deploymentID));
}

std::string describeState(const ManagedDistribution& distribution) {
  std::string state =
      distribution.deployed() ? "deployed" : "deploying (CloudFront takes a few minutes)";
  return distribution.Enabled ? state : "disabled, " + state;
}

}  // namespace vorn
