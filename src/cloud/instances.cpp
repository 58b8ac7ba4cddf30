// Starting the deployment's instance and waiting for it to run.
#include <fmt/format.h>

#include "base/ip_address.h"
#include "base/quote.h"
#include "cloud/aws/waiters.h"
#include "cloud/ec2_calls.h"
#include "cloud/instance_types.h"
#include "cloud/session.h"
#include "cloud/tags.h"

namespace vorn {

namespace {

nlohmann::json oneInstance(const std::string& instanceID) {
  return {{"InstanceIds", nlohmann::json::array({instanceID})}};
}

}  // namespace

nlohmann::json runInstancesParams(const LaunchSpec& spec, const std::string& rootDevice) {
  std::string name = resourceName(spec.DeploymentID);
  TagSpecification instanceTags = tagSpec("instance", spec.DeploymentID, name);
  if (!spec.ExpiresAt.empty()) {
    instanceTags.Tags.push_back({std::string(expiresAtKey), spec.ExpiresAt});
  }
  if (spec.MaxTrafficBytes) {
    instanceTags.Tags.push_back(
        {std::string(maxTrafficKey), std::to_string(*spec.MaxTrafficBytes)});
  }
  nlohmann::json groups = nlohmann::json::array({spec.SecurityGrp});
  if (!spec.OriginSecurityGrp.empty()) groups.push_back(spec.OriginSecurityGrp);
  nlohmann::json params = {
      {"ImageId", spec.AMI},
      {"InstanceType", spec.InstanceType},
      {"MinCount", 1},
      {"MaxCount", 1},
      {"ClientToken", name},
      {"UserData", spec.UserData},
      {"BlockDeviceMappings", nlohmann::json::array({{
                                  {"DeviceName", rootDevice},
                                  {"Ebs",
                                   {{"VolumeType", "gp3"},
                                    {"VolumeSize", spec.VolumeSizeGB},
                                    {"Iops", spec.VolumeIOPS},
                                    {"Throughput", spec.VolumeTputMB},
                                    {"DeleteOnTermination", true},
                                    {"Encrypted", true}}},
                              }})},
      // Subnet and group go on the interface only: EC2 refuses them at
      // the top level beside a network interface.
      {"NetworkInterfaces", nlohmann::json::array({{
                                {"DeviceIndex", 0},
                                {"SubnetId", spec.SubnetID},
                                {"Groups", groups},
                                {"AssociatePublicIpAddress", true},
                                {"DeleteOnTermination", true},
                            }})},
      // Token-only metadata, unreachable from containers behind a hop.
      {"MetadataOptions",
       {{"HttpEndpoint", "enabled"}, {"HttpTokens", "required"}, {"HttpPutResponseHopLimit", 1}}},
      // The interface is tagged too: the policy lets RunInstances make a
      // tagged interface only, never attach an existing one.
      {"TagSpecifications",
       nlohmann::json::array(
           {tagSpecParam(instanceTags), tagSpecParam(tagSpec("volume", spec.DeploymentID, name)),
            tagSpecParam(tagSpec("network-interface", spec.DeploymentID, name))})},
  };
  if (!spec.KeyName.empty()) params["KeyName"] = spec.KeyName;
  if (spec.InstanceMetadataTags) params["MetadataOptions"]["InstanceMetadataTags"] = "enabled";
  if (!spec.ExpiresAt.empty()) {
    // The server powers itself off at the expiry; only termination then
    // stops what it costs.
    params["InstanceInitiatedShutdownBehavior"] = "terminate";
  }
  if (isBurstable(spec.InstanceType) && !spec.CPUCredits.empty()) {
    params["CreditSpecification"] = {{"CpuCredits", spec.CPUCredits}};
  }
  return params;
}

void checkPublicIPv4(const std::string& instanceID, const std::string& address) {
  if (isIPv4Address(address)) return;
  throw errorf("instance {} reported public IP {}, which is not an IPv4 address", instanceID,
               goQuote(std::string_view(address).substr(0, 64)));
}

std::string AWS::rootDeviceName(const Context& ctx, const std::string& imageID) const {
  aws::XmlDocument answer =
      ec2Call(*this, ctx, "DescribeImages", {{"ImageIds", nlohmann::json::array({imageID})}},
              fmt::format("describe image {}: ", imageID));
  std::vector<pugi::xml_node> images = aws::xmlSelect(answer.root(), "imagesSet/item");
  if (images.empty()) throw errorf("AMI {} not found in {}", imageID, Region);
  std::string device = aws::xmlText(images.front(), "rootDeviceName");
  return device.empty() ? "/dev/sda1" : device;
}

std::string AWS::RunInstance(const Context& ctx, const LaunchSpec& spec) const {
  std::string rootDevice = rootDeviceName(ctx, spec.AMI);
  aws::XmlDocument answer =
      ec2Call(*this, ctx, "RunInstances", runInstancesParams(spec, rootDevice), "run instance: ");
  std::vector<pugi::xml_node> instances = aws::xmlSelect(answer.root(), "instancesSet/item");
  if (instances.empty()) throw errorf("RunInstances returned no instances");
  return aws::xmlText(instances.front(), "instanceId");
}

std::string AWS::WaitForRunning(const Context& ctx, const std::string& instanceID,
                                std::chrono::nanoseconds maxWait) const {
  try {
    aws::waitFor(ctx, *EC2, aws::instanceRunningWaiter(), oneInstance(instanceID), maxWait);
  } catch (const Error& e) {
    throw wrapf(e, "wait for {} to run: ", instanceID);
  }
  aws::XmlDocument answer = ec2Call(*this, ctx, "DescribeInstances", oneInstance(instanceID),
                                    fmt::format("describe {}: ", instanceID));
  for (pugi::xml_node instance :
       aws::xmlSelect(answer.root(), "reservationSet/item/instancesSet/item")) {
    std::string ip = aws::xmlText(instance, "ipAddress");
    if (ip.empty()) continue;
    checkPublicIPv4(instanceID, ip);
    return ip;
  }
  throw errorf(
      "instance {} has no public IP; check the subnet's auto-assign setting or its internet "
      "gateway",
      instanceID);
}

std::string AWS::PublicDNSName(const Context& ctx, const std::string& instanceID) const {
  aws::XmlDocument answer = ec2Call(*this, ctx, "DescribeInstances", oneInstance(instanceID),
                                    fmt::format("describe {}: ", instanceID));
  for (pugi::xml_node instance :
       aws::xmlSelect(answer.root(), "reservationSet/item/instancesSet/item")) {
    std::string name = aws::xmlText(instance, "dnsName");
    if (!name.empty()) return name;
  }
  throw errorf("instance {} has no public DNS name; CloudFront reaches an origin by name only",
               instanceID);
}

void AWS::TagInstance(const Context& ctx, const std::string& instanceID, const std::string& key,
                      const std::string& value) const {
  ec2Call(*this, ctx, "CreateTags",
          {{"Resources", nlohmann::json::array({instanceID})},
           {"Tags", nlohmann::json::array({{{"Key", key}, {"Value", value}}})}},
          fmt::format("tag {} with {}: ", instanceID, key));
}

void AWS::TerminateInstance(const Context& ctx, const std::string& instanceID,
                            std::chrono::nanoseconds maxWait) const {
  assertManaged(ctx, instanceID);
  ec2Call(*this, ctx, "TerminateInstances", oneInstance(instanceID),
          fmt::format("terminate {}: ", instanceID));
  try {
    aws::waitFor(ctx, *EC2, aws::instanceTerminatedWaiter(), oneInstance(instanceID), maxWait);
  } catch (const Error& e) {
    throw wrapf(e, "wait for {} to terminate: ", instanceID);
  }
}

}  // namespace vorn
