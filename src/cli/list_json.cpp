#include "cli/list_json.h"

#include <optional>

#include "base/timestamp.h"

namespace vorn {

namespace {

JsonValue textOrNull(const std::string& text) {
  return text.empty() ? JsonValue() : JsonValue(text);
}

JsonValue utcOrNull(std::optional<Timestamp> time) {
  if (!time) return {};
  time->offsetSeconds = 0;
  return formatRFC3339(*time);
}

JsonValue serverJson(const std::string& region, const ManagedInstance& instance,
                     const std::set<std::string>& local) {
  std::optional<Timestamp> launched;
  if (instance.LaunchedAt) launched = Timestamp::fromSystem(*instance.LaunchedAt);
  bool held = !instance.DeploymentID.empty() && local.count(instance.DeploymentID) > 0;
  JsonValue server = JsonValue::record();
  server.add("region", region)
      .add("deployment_id", textOrNull(instance.DeploymentID))
      .add("instance_id", instance.InstanceID)
      .add("instance_type", textOrNull(instance.InstanceType))
      .add("state", instance.State)
      .add("public_ip", textOrNull(instance.PublicIP))
      .add("launched_at", utcOrNull(launched))
      // A tag anyone could have set: only a time passes.
      .add("expires_at", utcOrNull(parseRFC3339(instance.ExpiresAt)))
      .add("credentials_local", held);
  return server;
}

JsonValue failureJson(const std::string& region, const Error& error) {
  JsonValue failure = JsonValue::record();
  failure.add("region", region).add("error", error.message());
  return failure;
}

}  // namespace

JsonValue listDocument(const std::vector<RegionInventory>& inventories,
                       const std::set<std::string>& local) {
  JsonValue regions = JsonValue::array();
  JsonValue servers = JsonValue::array();
  JsonValue leftovers = JsonValue::array();
  JsonValue failed = JsonValue::array();
  JsonValue failedLeftovers = JsonValue::array();
  for (const RegionInventory& inventory : inventories) {
    regions.push(inventory.Region);
    for (const ManagedInstance& instance : inventory.Instances) {
      servers.push(serverJson(inventory.Region, instance, local));
    }
    for (const std::string& id : inventory.Leftovers) {
      JsonValue leftover = JsonValue::record();
      leftovers.push(leftover.add("region", inventory.Region).add("deployment_id", id));
    }
    if (inventory.Failure) failed.push(failureJson(inventory.Region, *inventory.Failure));
    if (inventory.LeftoversFailure) {
      failedLeftovers.push(failureJson(inventory.Region, *inventory.LeftoversFailure));
    }
  }
  JsonValue document = JsonValue::record();
  document.add("regions", std::move(regions))
      .add("servers", std::move(servers))
      .add("leftovers", std::move(leftovers))
      .add("failed_regions", std::move(failed))
      .add("failed_leftover_regions", std::move(failedLeftovers));
  return document;
}

}  // namespace vorn
