#include "cloud/every_region.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "base/concurrently.h"
#include "base/duration.h"

namespace vorn {

namespace {

void sortByLaunchTime(std::vector<ManagedInstance>& instances) {
  std::stable_sort(instances.begin(), instances.end(),
                   [](const ManagedInstance& a, const ManagedInstance& b) {
                     return a.LaunchedAt < b.LaunchedAt;
                   });
}

// inventoryOf under the region's own bound; a region that ran out of time
// says so rather than how its calls ended.
RegionInventory boundedInventory(const Context& ctx, const AWS& session) {
  Context bounded = ctx.withTimeout(regionTimeout);
  RegionInventory inventory = inventoryOf(bounded, session);
  if (bounded.done() && !ctx.done()) {
    Error noAnswer = errorf("no answer within {}", formatDuration(regionTimeout));
    if (inventory.Failure) inventory.Failure = noAnswer;
    if (inventory.LeftoversFailure) inventory.LeftoversFailure = noAnswer;
  }
  sortByLaunchTime(inventory.Instances);
  return inventory;
}

// Sleeps until `finished` ends; past slowRegionsAfter, reports the regions
// not yet answered once.
void reportSlowRegions(const Context& finished, const std::vector<std::string>& regions,
                       const std::unique_ptr<std::atomic<bool>[]>& answered,
                       const OnSlowRegions& onSlow) {
  try {
    finished.sleepFor(slowRegionsAfter);
  } catch (const Error&) {
    return;
  }
  std::vector<std::string> waiting;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (!answered[i]) waiting.push_back(regions[i]);
  }
  if (!waiting.empty()) onSlow(waiting);
}

}  // namespace

std::vector<std::string> leftoverDeployments(std::set<std::string> withResources,
                                             const std::vector<ManagedInstance>& live) {
  for (const ManagedInstance& instance : live) withResources.erase(instance.DeploymentID);
  return {withResources.begin(), withResources.end()};
}

RegionInventory inventoryOf(const Context& ctx, const AWS& session) {
  RegionInventory inventory{.Region = session.Region};
  std::set<std::string> withResources;
  try {
    allConcurrently({[&] { inventory.Instances = session.ListManaged(ctx); },
                     [&] {
                       try {
                         withResources = session.DeploymentsWithResources(ctx);
                       } catch (const Error& e) {
                         inventory.LeftoversFailure = e;
                       }
                     }});
  } catch (const Error& e) {
    return {.Region = session.Region, .Failure = e};
  }
  if (!inventory.LeftoversFailure) {
    inventory.Leftovers = leftoverDeployments(std::move(withResources), inventory.Instances);
  }
  return inventory;
}

std::vector<RegionInventory> InventoryEverywhere(const Context& ctx, const AWS& session,
                                                 const OnSlowRegions& onSlow) {
  std::vector<std::string> regions = session.EnabledRegions(ctx);
  std::vector<RegionInventory> inventories(regions.size());
  auto answered = std::make_unique<std::atomic<bool>[]>(regions.size());
  Context finished = ctx.withCancel();
  allConcurrently({
      [&] {
        forEachConcurrently(regions.size(), regionsAtOnce, [&](std::size_t i) {
          try {
            inventories[i] = boundedInventory(ctx, session.inRegion(regions[i]));
          } catch (const Error& e) {
            inventories[i] = {.Region = regions[i], .Failure = e};
          }
          answered[i] = true;
        });
        finished.cancel();
      },
      [&] {
        if (onSlow) reportSlowRegions(finished, regions, answered, onSlow);
      },
  });
  ctx.throwIfDone();
  return inventories;
}

}  // namespace vorn
