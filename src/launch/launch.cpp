#include "launch/launch.h"

#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "artifacts/fingerprint.h"
#include "base/files.h"
#include "billing/estimate.h"
#include "cloud/instance_types.h"
#include "cloud/tags.h"
#include "launch/all_servers_refresh.h"
#include "launch/deployment_id.h"
#include "launch/left_running.h"
#include "launch/rollback.h"
#include "payload/secrets.h"
#include "payload/userdata.h"

namespace vorn {

namespace {

constexpr std::chrono::minutes runningWait{12};
constexpr const char* runningHint = " (the instance is running; use list/down to manage it)";

std::string chooseImage(const Context& ctx, const AWS& aws, const LaunchOptions& o,
                        const Progress& progress) {
  if (!o.AMI.empty()) {
    progress.emit("image {}", o.AMI);
    return o.AMI;
  }
  std::string arch = archForInstanceType(o.InstanceType);
  std::string ami = aws.ResolveAMI(ctx, o.Release, arch);
  progress.emit("image {} (Ubuntu {} {})", ami, o.Release, arch);
  return ami;
}

// {VPC ID, subnet ID}
std::pair<std::string, std::string> chooseNetwork(const Context& ctx, const AWS& aws,
                                                  const LaunchOptions& o,
                                                  const Progress& progress) {
  std::pair<std::string, std::string> network =
      o.Subnet.empty() ? aws.defaultVPCSubnet(ctx)
                       : std::pair{aws.SubnetVPC(ctx, o.Subnet), o.Subnet};
  progress.emit("network {} / {}", network.first, network.second);
  return network;
}

// EC2 hands out ed25519 keys without a final newline, and OpenSSH refuses
// such a file.
std::string keyFileText(std::string material) {
  if (!material.empty() && material.back() != '\n') material += '\n';
  return material;
}

// Creates the deployment's key pair and stores its private key; the
// rollback owns both from the moment each exists.
void createKeyPair(const Context& ctx, const AWS& aws, Deployment& record, LaunchRollback& rollback,
                   const Progress& progress) {
  std::string name;
  std::string material;
  try {
    std::tie(name, material) = aws.CreateKeyPair(ctx, record.ID);
  } catch (const Error& e) {
    // A lost answer may hide a key pair made all the same; deleting an
    // unknown key name succeeds. A refusal is certain, and the name may
    // then belong to a pair that is not this launch's.
    if (!e.serviceFault()) rollback.ownKeyPair(resourceName(record.ID));
    throw;
  }
  rollback.ownKeyPair(name);
  std::string path = joinPath(StateDir(), name + ".pem");
  rollback.ownKeyFile(path);
  try {
    replaceFile(path, keyFileText(std::move(material)), 0600);
  } catch (const Error& e) {
    throw wrapf(e, "write {}: ", path);
  }
  record.KeyName = name;
  record.KeyPath = path;
  record.KeyOwned = true;
  progress.emit("key pair {} -> {}", name, path);
}

// The instance of this deployment that a lost answer may hide: when an
// interrupt or the network ended RunInstances, the cloud may have started
// the instance all the same. Empty when none shows up; nullopt when the
// look-up failed too, so that nobody can tell.
std::optional<std::string> instanceBehindLostAnswer(const Context& ctx, const AWS& aws,
                                                    const std::string& deploymentID) {
  try {
    Context own = ctx.cleanup().withTimeout(LaunchRollback::timeout);
    DeploymentResources found = aws.FindDeployment(own, deploymentID);
    return found.current() != nullptr ? found.current()->InstanceID : "";
  } catch (const Error&) {
    return std::nullopt;
  }
}

// A failure once the instance exists: nothing is undone, and an interrupt,
// which shows no message, still tells what keeps running.
Error failedWithInstance(const Error& cause, const Deployment& record) {
  Error failure("", cause, runningHint);
  if (!cause.is(ErrorKind::cancelled)) return failure;
  return Error::withNotice(failure, leftRunningNotice(record));
}

}  // namespace

LaunchSpec instanceRequest(const Deployment& record, const LaunchOptions& o, const std::string& ami,
                           const std::string& subnet, const std::string& userData,
                           const std::string& expiresAt) {
  return {
      .DeploymentID = record.ID,
      .AMI = ami,
      .InstanceType = o.InstanceType,
      .SubnetID = subnet,
      .SecurityGrp = record.SecurityGroupID,
      .KeyName = record.KeyName,
      .UserData = userData,
      .VolumeSizeGB = static_cast<std::int32_t>(o.VolumeSizeGB),
      .VolumeIOPS = static_cast<std::int32_t>(o.VolumeIOPS),
      .VolumeTputMB = static_cast<std::int32_t>(o.VolumeTputMB),
      .CPUCredits = o.CPUCredits,
      .ExpiresAt = expiresAt,
      .MaxTrafficBytes = o.MaxTrafficBytes,
  };
}

Deployment Launch(const Context& ctx, const AWS& aws, LaunchOptions o, const Progress& progress) {
  Validate(o);
  Deployment record;
  record.ID = newDeploymentID();
  progress.emit("deployment {}", record.ID);

  std::string ami = chooseImage(ctx, aws, o, progress);
  progress.emit("cost: {}",
                costEstimate(currentPrices(ctx, aws, aws.Region, o.InstanceType), o.VolumeSizeGB));
  auto [vpc, subnet] = chooseNetwork(ctx, aws, o, progress);
  auto secrets = std::make_shared<const Secrets>(NewSecrets(o.SNI));
  record.ExpiresAt = expiryFrom(o, Timestamp::now());
  record.HopPorts = o.HopPorts;
  record.MaxTrafficBytes = o.MaxTrafficBytes;
  record.Fingerprint = recordedFingerprint(o.Fingerprint);
  std::string expiresAt = record.ExpiresAt ? formatRFC3339(*record.ExpiresAt) : "";
  std::string userData = BuildUserData(o.SNI, *secrets, record.ServerOptions());
  progress.emit("credentials generated");

  record.SecurityGroupID = aws.CreateSecurityGroup(ctx, record.ID, vpc, o.SSHCIDR, o.HopPorts);
  LaunchRollback rollback(ctx, aws, record.ID, record.SecurityGroupID, progress);
  progress.emit("security group {} (22,80,443/tcp 443/udp{} 8443)", record.SecurityGroupID,
                o.HopPorts ? fmt::format(" {}/udp", formatPortRange(*o.HopPorts)) : "");

  record.Region = aws.Region;
  record.InstanceType = o.InstanceType;
  record.SNI = o.SNI;
  record.CreatedAt = Timestamp::now();
  record.Secrets = secrets;
  if (!o.NoKey) {
    if (o.KeyName.empty()) {
      createKeyPair(ctx, aws, record, rollback, progress);
    } else {
      record.KeyName = o.KeyName;
    }
  }
  // Written ahead: whatever ends the process from here on, the keys of an
  // instance that may come to exist are on disk.
  rollback.ownRecord();
  record.Save();

  std::optional<Error> lostAnswer;
  try {
    record.InstanceID =
        aws.RunInstance(ctx, instanceRequest(record, o, ami, subnet, userData, expiresAt));
  } catch (const Error& e) {
    // A refusal from the service is certain; anything else may hide an instance.
    if (e.serviceFault()) throw;
    std::optional<std::string> found = instanceBehindLostAnswer(ctx, aws, record.ID);
    if (!found) {
      rollback.keepAll(fmt::format(
          "could not tell whether an instance of deployment {} was started", record.ID));
      throw;
    }
    if (found->empty()) throw;
    record.InstanceID = *found;
    lostAnswer = e;
  }
  rollback.disarm();
  try {
    record.Save();
  } catch (const Error& e) {
    throw wrapf(e, "instance {} launched but saving its record failed: ", record.InstanceID);
  }
  progress.emit("instance {}", record.InstanceID);
  if (lostAnswer) throw failedWithInstance(*lostAnswer, record);
  progress.emit("waiting for the instance to start...");
  try {
    record.PublicIP = aws.WaitForRunning(ctx, record.InstanceID, runningWait);
  } catch (const Error& e) {
    throw failedWithInstance(e, record);
  }
  record.Save();
  progress.emit("public IP {}", record.PublicIP);
  refreshAllServers(progress);
  return record;
}

}  // namespace vorn
