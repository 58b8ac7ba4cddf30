// Which instances are ours: the inventory behind list and down, and the tag
// check that guards every termination.
#include <set>

#include <fmt/format.h>

#include "base/concurrently.h"
#include "base/terminal_text.h"
#include "base/timestamp.h"
#include "cloud/aws/timestamps.h"
#include "cloud/ec2_calls.h"
#include "cloud/session.h"
#include "cloud/tags.h"

namespace vorn {

namespace {

std::optional<std::chrono::system_clock::time_point> launchTime(pugi::xml_node item,
                                                                const std::string& instanceID) {
  try {
    return aws::parseISO8601(aws::xmlText(item, "launchTime"));
  } catch (const Error& e) {
    throw wrapf(e, "instance {}: launch ", terminalSafe(instanceID, 64));
  }
}

std::optional<std::chrono::system_clock::time_point> createdAt(const std::vector<Tag>& tags) {
  std::optional<Timestamp> stamp = parseRFC3339(tagValue(tags, "CreatedAt"));
  return stamp ? stamp->toSystem() : std::nullopt;
}

std::vector<ManagedInstance> describeManaged(const AWS& aws, const Context& ctx,
                                             nlohmann::json filters) {
  aws::XmlDocument answer =
      ec2Call(aws, ctx, "DescribeInstances", {{"Filters", filters}}, "describe instances: ");
  std::vector<ManagedInstance> instances;
  for (pugi::xml_node item :
       aws::xmlSelect(answer.root(), "reservationSet/item/instancesSet/item")) {
    std::string instanceID = aws::xmlText(item, "instanceId");
    std::vector<Tag> tags = tagsOf(item);
    instances.push_back({
        .DeploymentID = deploymentIDFromTags(tags),
        .InstanceID = instanceID,
        .State = aws::xmlText(item, "instanceState/name"),
        .PublicIP = aws::xmlText(item, "ipAddress"),
        .InstanceType = aws::xmlText(item, "instanceType"),
        .LaunchedAt = launchTime(item, instanceID),
        .ExpiresAt = tagValue(tags, expiresAtKey),
        .CreatedAt = createdAt(tags),
    });
  }
  return instances;
}

// The items of a Describe answer at `path` that belong to the deployment.
std::vector<pugi::xml_node> deploymentItems(const aws::XmlDocument& answer, const char* path,
                                            const std::string& deploymentID) {
  std::vector<pugi::xml_node> items;
  for (pugi::xml_node item : aws::xmlSelect(answer.root(), path)) {
    if (belongsToDeployment(tagsOf(item), deploymentID)) items.push_back(item);
  }
  return items;
}

}  // namespace

const ManagedInstance* DeploymentResources::current() const {
  for (const ManagedInstance& instance : Instances) {
    if (instance.State != "terminated") return &instance;
  }
  return Instances.empty() ? nullptr : &Instances.back();
}

bool DeploymentResources::anyLeft() const {
  const ManagedInstance* instance = current();
  return !SecurityGroupIDs.empty() || !KeyPairs.empty() ||
         (instance != nullptr && instance->State != "terminated");
}

std::vector<ManagedInstance> AWS::ListManaged(const Context& ctx) const {
  return describeManaged(
      *this, ctx,
      nlohmann::json::array(
          {managedByFilter(), filterParam("instance-state-name", {"pending", "running", "stopping",
                                                                  "stopped", "shutting-down"})}));
}

std::vector<ManagedInstance> AWS::ListManagedTerminated(const Context& ctx) const {
  return describeManaged(
      *this, ctx,
      nlohmann::json::array(
          {managedByFilter(), filterParam("instance-state-name", {"terminated"})}));
}

// The deployment tag is matched here rather than in the filters, since
// deployments of the earlier name carry it under another key.
std::vector<ManagedInstance> AWS::DeploymentInstances(const Context& ctx,
                                                      const std::string& deploymentID) const {
  std::vector<ManagedInstance> instances;
  for (ManagedInstance& instance :
       describeManaged(*this, ctx, nlohmann::json::array({managedByFilter()}))) {
    if (!deploymentID.empty() && instance.DeploymentID == deploymentID) {
      instances.push_back(std::move(instance));
    }
  }
  return instances;
}

DeploymentResources AWS::FindDeployment(const Context& ctx, const std::string& deploymentID) const {
  nlohmann::json filters = nlohmann::json::array({managedByFilter()});
  DeploymentResources found{.Instances = DeploymentInstances(ctx, deploymentID)};
  aws::XmlDocument groups = ec2Call(*this, ctx, "DescribeSecurityGroups", {{"Filters", filters}},
                                    "describe security groups: ");
  for (pugi::xml_node group : deploymentItems(groups, "securityGroupInfo/item", deploymentID)) {
    found.SecurityGroupIDs.push_back(aws::xmlText(group, "groupId"));
  }
  aws::XmlDocument pairs =
      ec2Call(*this, ctx, "DescribeKeyPairs", {{"Filters", filters}}, "describe key pairs: ");
  for (pugi::xml_node pair : deploymentItems(pairs, "keySet/item", deploymentID)) {
    found.KeyPairs.push_back({aws::xmlText(pair, "keyName"), aws::xmlText(pair, "keyPairId")});
  }
  return found;
}

std::set<std::string> AWS::DeploymentsWithResources(const Context& ctx) const {
  nlohmann::json filters = {{"Filters", nlohmann::json::array({managedByFilter()})}};
  auto collect = [&](const char* operation, const char* path, const char* context) {
    std::set<std::string> owners;
    aws::XmlDocument answer = ec2Call(*this, ctx, operation, filters, context);
    for (pugi::xml_node item : aws::xmlSelect(answer.root(), path)) {
      std::vector<Tag> tags = tagsOf(item);
      std::string id = deploymentIDFromTags(tags);
      // The filter is the cloud's word; the guard is ours, as before a delete.
      if (belongsToDeployment(tags, id)) owners.insert(id);
    }
    return owners;
  };
  std::set<std::string> groupOwners;
  std::set<std::string> keyPairOwners;
  allConcurrently({
      [&] {
        groupOwners = collect("DescribeSecurityGroups", "securityGroupInfo/item",
                              "describe security groups: ");
      },
      [&] { keyPairOwners = collect("DescribeKeyPairs", "keySet/item", "describe key pairs: "); },
  });
  groupOwners.merge(keyPairOwners);
  return groupOwners;
}

void AWS::assertManaged(const Context& ctx, const std::string& instanceID) const {
  aws::XmlDocument answer = ec2Call(*this, ctx, "DescribeInstances",
                                    {{"InstanceIds", nlohmann::json::array({instanceID})}},
                                    fmt::format("describe {}: ", instanceID));
  for (pugi::xml_node item :
       aws::xmlSelect(answer.root(), "reservationSet/item/instancesSet/item")) {
    if (hasManagedTag(tagsOf(item))) return;
  }
  throw errorf("instance {} is not tagged {}={}; refusing to terminate it", instanceID,
               managedByKey, managedByValues[0]);
}

}  // namespace vorn
