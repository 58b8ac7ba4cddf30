#include "launch/launch.h"

#include <optional>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "artifacts/cdn_route.h"
#include "base/files.h"
#include "cloud/distribution.h"
#include "cloud/tags.h"
#include "launch/all_servers_refresh.h"
#include "launch/cdn_setup.h"
#include "launch/left_running.h"
#include "launch/rollback.h"

namespace vorn {

namespace {

constexpr std::chrono::minutes runningWait{12};
constexpr const char* runningHint = " (the instance is running; use list/down to manage it)";

std::string chooseImage(const Context& ctx, const AWS& aws, const LaunchPlan& plan,
                        const Progress& progress) {
  const LaunchOptions& o = plan.options;
  if (!o.AMI.empty()) {
    progress.emit("image {}", o.AMI);
    return o.AMI;
  }
  std::string ami = aws.ResolveAMI(ctx, o.Release, plan.arch);
  progress.emit("image {} (Ubuntu {} {})", ami, o.Release, plan.arch);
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

// Saves the record of a launched instance; a failure (a full disk, say)
// must not keep its credentials from the operator, so it is returned.
std::optional<Error> saveLaunched(const Deployment& record) {
  try {
    record.Save();
    return std::nullopt;
  } catch (const Error& e) {
    return wrapf(e, "instance {} launched but saving its record failed: ", record.InstanceID);
  }
}

// The distribution in front of the running instance. CloudFront may refuse
// (a new account, a denied action) without costing the launch: the server
// and its direct links stand, and `vorn cdn` finishes the job. An interrupt
// still ends the launch, the record naming the CDN route for the clean-up.
void addCdnRoute(const Context& ctx, const AWS& aws, Deployment& record,
                 std::optional<Error>& unsaved, const Progress& progress) {
  try {
    std::string originDomain = aws.PublicDNSName(ctx, record.InstanceID);
    ManagedDistribution made =
        Distributions(aws).Create(ctx, cdnDistributionSpec(record, originDomain));
    record.Cdn->DistributionID = made.ID;
    record.Cdn->Domain = made.DomainName;
    unsaved = saveLaunched(record);
    progress.emit("CloudFront distribution {} ({}) -> {}:{}, {}", made.ID, made.DomainName,
                  originDomain, cdnOriginPort, describeState(made));
    tagCdnDomain(ctx, aws, record);
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) throw failedWithInstance(e, record);
    warnCdnFailure(progress, e, "the server and its direct links work", record.ID);
  }
}

}  // namespace

LaunchResult Launch(const Context& ctx, const AWS& aws, const LaunchPlan& plan,
                    const Progress& progress) {
  if (aws.Region != plan.record.Region) {
    throw errorf("a launch planned for {} cannot run in {}", plan.record.Region, aws.Region);
  }
  const LaunchOptions& o = plan.options;
  Deployment record = plan.record;
  LaunchSpec request = plan.request;
  progress.emit("deployment {}", record.ID);

  request.AMI = chooseImage(ctx, aws, plan, progress);
  progress.emit("cost: {}",
                plan.estimate(currentPrices(ctx, aws, record.Region, record.InstanceType),
                              [&] { return currentCdnPrices(ctx, aws); }));
  auto [vpc, subnet] = chooseNetwork(ctx, aws, o, progress);
  request.SubnetID = subnet;
  progress.emit("credentials generated");

  const ExtraPorts extra{.hopPorts = o.HopPorts, .xhttpPort = o.XHTTPPort};
  record.SecurityGroupID = aws.CreateSecurityGroup(ctx, record.ID, vpc, o.SSHCIDR, extra);
  request.SecurityGrp = record.SecurityGroupID;
  LaunchRollback rollback(ctx, aws, record.ID, record.SecurityGroupID, progress);
  progress.emit("security group {} (22,80,443/tcp 443/udp{} 8443{})", record.SecurityGroupID,
                o.HopPorts ? fmt::format(" {}/udp", formatPortRange(*o.HopPorts)) : "",
                o.XHTTPPort ? fmt::format(" {}/tcp", *o.XHTTPPort) : "");
  if (record.Cdn) {
    record.Cdn->OriginSecurityGroupID = openCdnOrigin(
        ctx, aws, record.ID, record.SecurityGroupID, vpc, extra,
        [&rollback](const std::string& group) { rollback.ownOriginGroup(group); }, progress);
    request.OriginSecurityGrp = record.Cdn->OriginSecurityGroupID;
  }

  if (!o.NoKey && o.KeyName.empty()) createKeyPair(ctx, aws, record, rollback, progress);
  request.KeyName = record.KeyName;
  // Written ahead: whatever ends the process from here on, the keys of an
  // instance that may come to exist are on disk.
  rollback.ownRecord();
  record.Save();

  std::optional<Error> lostAnswer;
  try {
    record.InstanceID = aws.RunInstance(ctx, request);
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
  std::optional<Error> unsaved = saveLaunched(record);
  progress.emit("instance {}", record.InstanceID);
  if (lostAnswer) throw failedWithInstance(*lostAnswer, record);
  progress.emit("waiting for the instance to start...");
  try {
    record.PublicIP = aws.WaitForRunning(ctx, record.InstanceID, runningWait);
  } catch (const Error& e) {
    throw failedWithInstance(e, record);
  }
  unsaved = saveLaunched(record);
  progress.emit("public IP {}", record.PublicIP);
  if (record.Cdn) addCdnRoute(ctx, aws, record, unsaved, progress);
  refreshAllServers(progress);
  return {std::move(record), std::move(unsaved)};
}

}  // namespace vorn
