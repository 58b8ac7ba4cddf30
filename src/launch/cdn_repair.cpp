#include "launch/cdn_repair.h"

#include <fmt/format.h>

#include "artifacts/cdn_route.h"
#include "artifacts/sheet.h"
#include "base/shell_quote.h"
#include "cloud/tags.h"
#include "launch/cdn_setup.h"
#include "launch/record_sync.h"
#include "launch/server_state.h"

namespace vorn {

namespace {

Deployment cdnRecord(const std::string& deploymentID) {
  Deployment record = LoadDeployment(deploymentID);
  requireSecrets(record);
  if (!record.Cdn || !record.Secrets->Cdn) {
    throw errorf(
        "deployment {} was launched without --cdn: its server has no CDN origin to put a "
        "distribution in front of (launch one with 'vorn up --cdn')",
        deploymentID);
  }
  return record;
}

// The running instance of the deployment; any other state is refused with
// what to do about it.
ManagedInstance runningInstance(const Context& ctx, const AWS& aws, const Deployment& record) {
  DeploymentResources found = aws.FindDeployment(ctx, record.ID);
  const ManagedInstance* current = found.current();
  std::string id = shellQuote(record.ID);
  if (current == nullptr || isTerminating(*current)) {
    throw errorf(
        "deployment {} has no live instance in {}; its distribution is left as it is: remove "
        "what remains with 'vorn down {}'",
        record.ID, aws.Region, id);
  }
  if (current->State != "running") {
    throw errorf(
        "instance {} of deployment {} is {}; the CDN route needs it running: 'vorn reip {}' "
        "starts it, then run 'vorn cdn {}' again",
        current->InstanceID, record.ID, current->State, id, id);
  }
  return *current;
}

// The rule goes where the launch put it: the second group when there is one.
void ensureOriginRule(const Context& ctx, const AWS& aws, const Deployment& record,
                      const Progress& progress) {
  const std::string& group = record.Cdn->OriginSecurityGroupID.empty()
                                 ? record.SecurityGroupID
                                 : record.Cdn->OriginSecurityGroupID;
  if (group.empty()) throw errorf("the record of deployment {} names no security group", record.ID);
  ManagedPrefixList prefixList = aws.CloudFrontOriginPrefixList(ctx);
  try {
    aws.AuthorizePrefixListIngress(ctx, group, cdnOriginPort, prefixList.ID,
                                   cdnOriginRuleDescription);
    progress.emit("CDN origin {}/tcp opened to CloudFront in {}", cdnOriginPort, group);
  } catch (const Error& e) {
    if (!e.hasFaultCode("InvalidPermission.Duplicate")) throw;
    progress.emit("CDN origin {}/tcp is open to CloudFront in {}", cdnOriginPort, group);
  }
}

// The record's distribution when it is still there and the deployment's,
// else the one tagged with the deployment, else a new one.
ManagedDistribution findOrCreate(const Context& ctx, const Distributions& cdn,
                                 const Deployment& record, const std::string& originDomain,
                                 const Progress& progress) {
  if (const std::string& recorded = record.Cdn->DistributionID; !recorded.empty()) {
    try {
      ManagedDistribution current = cdn.Get(ctx, recorded);
      if (belongsToDeployment(cdn.Tags(ctx, current.ARN), record.ID)) return current;
      progress.emit("CloudFront distribution {} is not this deployment's; looking for its own",
                    recorded);
    } catch (const Error& e) {
      if (!e.hasFaultCode("NoSuchDistribution")) throw;
      progress.emit("CloudFront distribution {} is gone", recorded);
    }
  }
  if (std::optional<ManagedDistribution> found = cdn.Find(ctx, record.ID))
    return cdn.Get(ctx, found->ID);
  ManagedDistribution made = cdn.Create(ctx, cdnDistributionSpec(record, originDomain));
  progress.emit("CloudFront distribution {} created", made.ID);
  return made;
}

}  // namespace

RepairedCdnRoute RepairCdnRoute(const Context& ctx, const AWS& aws, const std::string& deploymentID,
                                const Progress& progress) {
  Deployment record = cdnRecord(deploymentID);
  ManagedInstance instance = runningInstance(ctx, aws, record);
  completeRecord(record, instance);
  ensureOriginRule(ctx, aws, record, progress);
  std::string originDomain = aws.PublicDNSName(ctx, instance.InstanceID);
  Distributions cdn(aws);
  ManagedDistribution distribution = findOrCreate(ctx, cdn, record, originDomain, progress);
  if (distribution.OriginDomain != originDomain) {
    distribution = cdn.SetOriginDomain(ctx, distribution.ID, record.ID, originDomain);
    progress.emit("origin moved to {}", originDomain);
  }
  // Sound: the server runs and its record stands, so the `down` that
  // disabled it did not go on to end the server.
  if (!distribution.Enabled) {
    distribution = cdn.Enable(ctx, distribution.ID, record.ID);
    progress.emit("enabled again: a 'vorn down' that did not finish had disabled it");
  }
  record.Cdn->DistributionID = distribution.ID;
  record.Cdn->Domain = distribution.DomainName;
  record.Save();
  tagCdnDomain(ctx, aws, record);
  progress.emit("instance {} tagged {}={}", record.InstanceID, cdnDomainKey,
                distribution.DomainName);
  WriteArtifacts(record, "");
  progress.emit("client files rewritten");
  return {std::move(record), std::move(distribution)};
}

}  // namespace vorn
