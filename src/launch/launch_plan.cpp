#include "launch/launch_plan.h"

#include <memory>
#include <utility>

#include "artifacts/fingerprint.h"
#include "billing/estimate.h"
#include "cloud/instance_types.h"
#include "launch/deployment_id.h"
#include "payload/userdata.h"

namespace vorn {

std::string LaunchPlan::imageParameter() const {
  return ubuntuImageParameter(options.Release, arch);
}

std::string LaunchPlan::estimate(const PriceLookup& prices,
                                 const std::function<CdnPriceLookup()>& cdnPrices) const {
  return costEstimate(prices, options.VolumeSizeGB,
                      options.Cdn ? std::optional(cdnPrices()) : std::nullopt);
}

LaunchSpec plannedRequest(const LaunchOptions& o, const std::string& deploymentID,
                          std::string userData, std::string expiresAt) {
  return {
      .DeploymentID = deploymentID,
      .AMI = o.AMI,
      .InstanceType = o.InstanceType,
      .SubnetID = o.Subnet,
      .SecurityGrp = "",
      .OriginSecurityGrp = "",
      .KeyName = o.NoKey ? "" : o.KeyName,
      .UserData = std::move(userData),
      .VolumeSizeGB = static_cast<std::int32_t>(o.VolumeSizeGB),
      .VolumeIOPS = static_cast<std::int32_t>(o.VolumeIOPS),
      .VolumeTputMB = static_cast<std::int32_t>(o.VolumeTputMB),
      .CPUCredits = o.CPUCredits,
      .ExpiresAt = std::move(expiresAt),
      .MaxTrafficBytes = o.MaxTrafficBytes,
      .InstanceMetadataTags = o.Cdn,
  };
}

LaunchPlan PlanLaunch(const LaunchOptions& o, const PlanInputs& in) {
  Validate(o);
  LaunchPlan plan;
  plan.options = o;
  plan.arch = archForInstanceType(o.InstanceType);
  Deployment& record = plan.record;
  record.ID = in.deploymentID;
  record.Region = in.region;
  record.InstanceType = o.InstanceType;
  record.SNI = o.SNI;
  record.CreatedAt = in.now;
  record.ExpiresAt = expiryFrom(o, in.now);
  record.HopPorts = o.HopPorts;
  record.MaxTrafficBytes = o.MaxTrafficBytes;
  record.Fingerprint = recordedFingerprint(o.Fingerprint);
  Secrets secrets = in.newSecrets(o.SNI);
  if (o.XHTTPPort) {
    secrets.XHTTPPath = in.newXHTTPPath();
    record.XHTTPPort = o.XHTTPPort;
  }
  if (o.Cdn) {
    secrets.Cdn = in.newCdnSecrets();
    record.Cdn = CdnRoute{};
  }
  // Without a key pair nobody logs in, so there is no host key to pin.
  if (!o.NoKey) {
    SSHHostKey hostKey = in.newSSHHostKey();
    secrets.SSHHostPrivateKey = std::move(hostKey.privatePEM);
    record.SSHHostKey = std::move(hostKey.publicLine);
  }
  record.Secrets = std::make_shared<const Secrets>(std::move(secrets));
  if (!o.NoKey) record.KeyName = o.KeyName;
  std::string userData = BuildUserData(o.SNI, *record.Secrets, record.ServerOptions());
  plan.request = plannedRequest(o, record.ID, std::move(userData),
                                record.ExpiresAt ? formatRFC3339(*record.ExpiresAt) : "");
  return plan;
}

LaunchPlan PlanLaunch(const LaunchOptions& options, const std::string& region) {
  PlanInputs fresh{.region = region,
                   .now = Timestamp::now(),
                   .deploymentID = newDeploymentID(),
                   .newSecrets = [](std::string_view sni) { return NewSecrets(sni); }};
  return PlanLaunch(options, fresh);
}

}  // namespace vorn
