// Which instances are ours: the inventory behind list and down, and the tag
// check that guards every termination.
#include <fmt/format.h>

#include "base/terminal_text.h"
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

}  // namespace

std::vector<ManagedInstance> AWS::ListManaged(const Context& ctx) const {
  std::vector<std::string> ours(managedByValues.begin(), managedByValues.end());
  nlohmann::json filters =
      nlohmann::json::array({filterParam("tag:ManagedBy", ours),
                             filterParam("instance-state-name", {"pending", "running", "stopping",
                                                                 "stopped", "shutting-down"})});
  aws::XmlDocument answer =
      ec2Call(*this, ctx, "DescribeInstances", {{"Filters", filters}}, "describe instances: ");
  std::vector<ManagedInstance> instances;
  for (pugi::xml_node item :
       aws::xmlSelect(answer.root(), "reservationSet/item/instancesSet/item")) {
    std::string instanceID = aws::xmlText(item, "instanceId");
    instances.push_back({
        .DeploymentID = deploymentIDFromTags(tagsOf(item)),
        .InstanceID = instanceID,
        .State = aws::xmlText(item, "instanceState/name"),
        .PublicIP = aws::xmlText(item, "ipAddress"),
        .InstanceType = aws::xmlText(item, "instanceType"),
        .LaunchedAt = launchTime(item, instanceID),
    });
  }
  return instances;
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
