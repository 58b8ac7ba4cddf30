#include "doctor/permission_probes.h"

#include <chrono>
#include <functional>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/encoding.h"
#include "cloud/instance_types.h"
#include "cloud/remedy.h"
#include "doctor/checks.h"
#include "launch/launch_options.h"
#include "launch/launch_plan.h"

namespace vorn {

namespace {

// Names the resources the dry requests describe; nothing is ever made.
constexpr const char* probeDeploymentID = "00000000";
// A metric of no instance reads as empty, which is all the read needs.
constexpr const char* probeInstanceID = "i-00000000000000000";
constexpr std::string_view ec2Prefix = "ec2:";
constexpr const char* encodedMarker = "Encoded authorization failure message:";

// Sends the action, or says why it cannot be: "" when sent.
using ProbeSend = std::function<std::string(const Context&, const AWS&, const ProbeTargets&)>;

std::string needsInstance(const ProbeTargets& t, const AWS& aws) {
  return t.instance ? "" : fmt::format("vorn has no instance in {} to try it on", aws.Region);
}

// What a default up asks for, without the key pair it would make first.
LaunchSpec probeLaunchSpec(const ProbeTargets& t) {
  LaunchSpec spec =
      plannedRequest(DefaultLaunchOptions(), probeDeploymentID, base64Std("#cloud-config\n"), "");
  spec.AMI = t.imageID;
  spec.SubnetID = t.subnetID;
  spec.SecurityGrp = t.groupID.empty() ? t.defaultGroupID : t.groupID;
  return spec;
}

const std::map<std::string_view, ProbeSend>& probeTable() {
  static const std::map<std::string_view, ProbeSend> table = {
      {"RunInstances",
       [](const Context& ctx, const AWS& aws, const ProbeTargets& t) -> std::string {
         if (t.imageID.empty() || t.subnetID.empty() || t.defaultGroupID.empty()) {
           return "needs the default network and image, which the checks above did not find";
         }
         if (!t.groupID.empty()) {
           aws.RunInstance(ctx, probeLaunchSpec(t));
           return "";
         }
         // A policy may allow vorn's own groups only, as `vorn policy`
         // does: a refusal with the default group proves nothing of up.
         try {
           aws.RunInstance(ctx, probeLaunchSpec(t));
         } catch (const Error& e) {
           const ServiceFault* fault = e.serviceFault();
           if (!fault || !isAccessDenied(fault->code)) throw;
           return fmt::format(
               "vorn has no security group in {} to try it with; refused with the VPC's default "
               "group, which up never uses",
               aws.Region);
         }
         return "";
       }},
      {"CreateSecurityGroup",
       [](const Context& ctx, const AWS& aws, const ProbeTargets& t) -> std::string {
         if (t.vpcID.empty()) return "needs the default VPC, which the network check did not find";
         aws.CreateSecurityGroup(ctx, probeDeploymentID, t.vpcID, "0.0.0.0/0");
         return "";
       }},
      {"AuthorizeSecurityGroupIngress",
       [](const Context& ctx, const AWS& aws, const ProbeTargets& t) -> std::string {
         if (t.groupID.empty()) {
           return fmt::format("vorn has no security group in {} to try it on", aws.Region);
         }
         aws.AuthorizeProxyIngress(ctx, t.groupID, "0.0.0.0/0");
         return "";
       }},
      {"DeleteSecurityGroup",
       [](const Context& ctx, const AWS& aws, const ProbeTargets& t) -> std::string {
         if (t.groupID.empty()) {
           return fmt::format("vorn has no security group in {} to try it on", aws.Region);
         }
         aws.DeleteSecurityGroup(ctx, t.groupID);
         return "";
       }},
      {"CreateKeyPair",
       [](const Context& ctx, const AWS& aws, const ProbeTargets&) -> std::string {
         aws.CreateKeyPair(ctx, probeDeploymentID);
         return "";
       }},
      {"DeleteKeyPair",
       [](const Context& ctx, const AWS& aws, const ProbeTargets& t) -> std::string {
         if (t.keyName.empty()) {
           return fmt::format("vorn has no key pair in {} to try it on", aws.Region);
         }
         aws.DeleteKeyPair(ctx, t.keyName, t.keyDeploymentID);
         return "";
       }},
      {"TerminateInstances",
       [](const Context& ctx, const AWS& aws, const ProbeTargets& t) -> std::string {
         if (std::string why = needsInstance(t, aws); !why.empty()) return why;
         aws.TerminateInstance(ctx, t.instance->InstanceID, std::chrono::seconds(1));
         return "";
       }},
      {"StopInstances",
       [](const Context& ctx, const AWS& aws, const ProbeTargets& t) -> std::string {
         if (std::string why = needsInstance(t, aws); !why.empty()) return why;
         aws.StopInstance(ctx, t.instance->InstanceID, t.instance->DeploymentID);
         return "";
       }},
      {"StartInstances",
       [](const Context& ctx, const AWS& aws, const ProbeTargets& t) -> std::string {
         if (std::string why = needsInstance(t, aws); !why.empty()) return why;
         aws.StartInstance(ctx, t.instance->InstanceID, t.instance->DeploymentID);
         return "";
       }},
      {"GetConsoleOutput",
       [](const Context& ctx, const AWS& aws, const ProbeTargets& t) -> std::string {
         if (std::string why = needsInstance(t, aws); !why.empty()) return why;
         aws.EC2->call(ctx, "GetConsoleOutput",
                       {{"InstanceId", t.instance->InstanceID}, {"DryRun", true}});
         return "";
       }},
  };
  return table;
}

// The reads take no resource: DryRun alone asks the question.
std::string sendRead(const Context& ctx, const AWS& aws, std::string_view action) {
  aws.EC2->call(ctx, action, {{"DryRun", true}});
  return "";
}

// The other services have no dry run; each read is made once, as small as
// it comes: one parameter, one product, one hour of one metric.
using ReadSend = std::function<void(const Context&, const AWS&, const ProbeTargets&, Findings&)>;

const std::map<std::string_view, ReadSend>& otherReads() {
  static const std::map<std::string_view, ReadSend> reads = {
      {"ssm:GetParameter",
       [](const Context& ctx, const AWS& aws, const ProbeTargets& t, Findings&) {
         // The image check found the image through this very read.
         if (!t.imageID.empty()) return;
         LaunchOptions defaults = DefaultLaunchOptions();
         aws.ResolveAMI(ctx, defaults.Release, archForInstanceType(defaults.InstanceType));
       }},
      {"pricing:GetProducts",
       [](const Context& ctx, const AWS& aws, const ProbeTargets&, Findings&) {
         aws.PriceListProducts(ctx, "AmazonEC2",
                               {{"regionCode", aws.Region},
                                {"instanceType", DefaultLaunchOptions().InstanceType},
                                {"operatingSystem", "Linux"},
                                {"tenancy", "Shared"},
                                {"preInstalledSw", "NA"},
                                {"capacitystatus", "Used"}});
       }},
      {"cloudfront:ListDistributions",
       [](const Context& ctx, const AWS& aws, const ProbeTargets&, Findings& found) {
         const DistributionsAnswer& answer = accountDistributions(ctx, aws, found);
         if (answer.failure) throw *answer.failure;
       }},
      {"cloudwatch:GetMetricStatistics",
       [](const Context& ctx, const AWS& aws, const ProbeTargets& t, Findings&) {
         auto now = std::chrono::system_clock::now();
         aws.NetworkOutBytes(ctx, t.instance ? t.instance->InstanceID : probeInstanceID,
                             now - std::chrono::hours(1), now);
       }},
  };
  return reads;
}

// Sends `action` ("ec2:RunInstances"), or says why it cannot be: "" when sent.
std::string send(const Context& ctx, const AWS& aws, const AWS& dryRun, std::string_view action,
                 const ProbeTargets& targets, Findings& found) {
  if (auto read = otherReads().find(action); read != otherReads().end()) {
    read->second(ctx, aws, targets, found);
    return "";
  }
  if (action.starts_with("cloudfront:")) {
    return "not checkable: CloudFront has no dry run, and doctor changes no distribution";
  }
  if (!action.starts_with(ec2Prefix)) return "not checkable: vorn knows no read to try it with";
  std::string_view operation = action.substr(ec2Prefix.size());
  auto probe = probeTable().find(operation);
  return probe != probeTable().end() ? probe->second(ctx, dryRun, targets)
                                     : sendRead(ctx, dryRun, operation);
}

std::string encodedMessage(const std::string& message) {
  std::size_t at = message.find(encodedMarker);
  if (at == std::string::npos) return "";
  std::string rest = message.substr(at + std::string_view(encodedMarker).size());
  std::size_t start = rest.find_first_not_of(' ');
  return start == std::string::npos ? "" : rest.substr(start);
}

}  // namespace

namespace {

void addOwnResources(const Context& ctx, const AWS& aws, ProbeTargets& t) {
  if (!t.vpcID.empty()) t.defaultGroupID = aws.DefaultSecurityGroup(ctx, t.vpcID);
  std::vector<ManagedInstance> instances = aws.ListManaged(ctx);
  std::string deploymentID;
  for (const ManagedInstance& instance : instances) {
    if (instance.DeploymentID.empty()) continue;
    t.instance = instance;
    deploymentID = instance.DeploymentID;
    break;
  }
  if (deploymentID.empty()) {
    std::set<std::string> others = aws.DeploymentsWithResources(ctx);
    if (others.empty()) return;
    deploymentID = *others.begin();
  }
  DeploymentResources resources = aws.FindDeployment(ctx, deploymentID);
  if (!resources.SecurityGroupIDs.empty()) t.groupID = resources.SecurityGroupIDs.front();
  if (!resources.KeyPairs.empty()) {
    t.keyName = resources.KeyPairs.front().Name;
    t.keyDeploymentID = deploymentID;
  }
}

}  // namespace

ProbeTargets findProbeTargets(const Context& ctx, const AWS& aws, const std::string& vpcID,
                              const std::string& subnetID, const std::string& imageID) {
  ProbeTargets t{vpcID, subnetID, imageID, "", std::nullopt, "", "", ""};
  try {
    addOwnResources(ctx, aws, t);
  } catch (const Error& e) {
    // A refused read is one of the actions tried, and named, below; the
    // actions that needed what it would have found stay untried.
    const ServiceFault* fault = e.serviceFault();
    if (!fault || !isAccessDenied(fault->code)) throw;
  }
  return t;
}

ProbeOutcome probeAction(const Context& ctx, const AWS& aws, const AWS& dryRun,
                         std::string_view action, const ProbeTargets& targets, Findings& found) {
  using Kind = ProbeOutcome::Kind;
  try {
    std::string untried = send(ctx, aws, dryRun, action, targets, found);
    // A read that went through was allowed, dry run or not.
    return untried.empty() ? ProbeOutcome{Kind::allowed, ""} : ProbeOutcome{Kind::untried, untried};
  } catch (const Error& e) {
    rethrowIfInterrupt(e);
    const ServiceFault* fault = e.serviceFault();
    if (fault && fault->code == "DryRunOperation") return {Kind::allowed, ""};
    if (fault && isAccessDenied(fault->code))
      return {Kind::refused, encodedMessage(fault->message)};
    return {Kind::unanswered, rootMessage(e)};
  }
}

}  // namespace vorn
