#include "cli/cdn_leftovers.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "artifacts/state.h"
#include "base/concurrently.h"
#include "cloud/distribution.h"

namespace vorn {

namespace {

// The region of each readable local record with a CDN route, by ID, in
// `region` when given. Unreadable records are the listing's own warnings.
std::map<std::string, std::string> cdnRecords(const std::optional<std::string>& region) {
  std::map<std::string, std::string> regionOf;
  std::ostringstream ignored;
  try {
    if (!StateDirExists()) return regionOf;
    for (const Deployment& record : ListDeploymentsIn(StateDirPath(), ignored)) {
      if (record.Cdn && (!region || record.Region == *region)) regionOf[record.ID] = record.Region;
    }
  } catch (const Error&) {
    // An unreadable state directory holds no record to look for.
  }
  return regionOf;
}

// The recorded deployments that CloudFront still holds a distribution of;
// no call when there are none.
struct Remaining {
  std::map<std::string, std::string> regionOf{};
  std::set<std::string> withDistribution{};
  std::optional<Error> failure{};

  void lookUp(const Context& ctx, const AWS& session) {
    if (regionOf.empty()) return;
    std::set<std::string> ids;
    for (const auto& [id, region] : regionOf) ids.insert(id);
    try {
      for (const auto& [id, distribution] : Distributions(session).FindAll(ctx, ids)) {
        withDistribution.insert(id);
      }
    } catch (const Error& e) {
      failure = e;
    }
  }

  // Those of the inventory's region without a live instance join its
  // leftovers, in order, each once; a failed look-up counts as its
  // region's, unless the leftovers already failed or the region did.
  void addTo(RegionInventory& inventory) const {
    if (inventory.Failure) return;
    bool recordedHere = std::any_of(regionOf.begin(), regionOf.end(), [&](const auto& entry) {
      return entry.second == inventory.Region;
    });
    if (failure && recordedHere && !inventory.LeftoversFailure)
      inventory.LeftoversFailure = failure;
    std::set<std::string> leftovers(inventory.Leftovers.begin(), inventory.Leftovers.end());
    for (const std::string& id : withDistribution) {
      if (regionOf.at(id) == inventory.Region) leftovers.insert(id);
    }
    for (const ManagedInstance& instance : inventory.Instances)
      leftovers.erase(instance.DeploymentID);
    inventory.Leftovers.assign(leftovers.begin(), leftovers.end());
  }
};

}  // namespace

RegionInventory inventoryWithDistributions(const Context& ctx, const AWS& session) {
  Remaining remaining{.regionOf = cdnRecords(session.Region)};
  RegionInventory inventory;
  allConcurrently(
      {[&] { inventory = inventoryOf(ctx, session); }, [&] { remaining.lookUp(ctx, session); }});
  remaining.addTo(inventory);
  return inventory;
}

std::vector<RegionInventory> inventoryEverywhereWithDistributions(const Context& ctx,
                                                                  const AWS& session,
                                                                  const OnSlowRegions& onSlow) {
  Remaining remaining{.regionOf = cdnRecords(std::nullopt)};
  std::vector<RegionInventory> inventories;
  allConcurrently({[&] { inventories = InventoryEverywhere(ctx, session, onSlow); },
                   [&] { remaining.lookUp(ctx, session); }});
  for (RegionInventory& inventory : inventories) remaining.addTo(inventory);
  return inventories;
}

}  // namespace vorn
