// The inventory of every region enabled for the account at once: where a
// forgotten server runs, whatever region the session names.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "cloud/session.h"

namespace vorn {

// One region's inventory. A region whose listing failed holds only its
// name and the error; one whose look-up for leftovers alone failed keeps
// its instances.
struct RegionInventory {
  std::string Region{};
  std::vector<ManagedInstance> Instances{};  // as ListManaged
  std::vector<std::string> Leftovers{};      // as leftoverDeployments
  std::optional<Error> Failure{};
  std::optional<Error> LeftoversFailure{};
};

// How many regions are asked at the same time.
inline constexpr std::size_t regionsAtOnce = 6;
// How long one region may take before it counts as failed: one that hangs
// must not hold the others' answers.
inline constexpr std::chrono::seconds regionTimeout{20};
// When the regions still unanswered are reported (see OnSlowRegions).
inline constexpr std::chrono::seconds slowRegionsAfter{3};

// The deployments, sorted by ID, that own a group or key pair
// (`withResources`) while none of `live` is theirs: what `down <id>` would
// remove.
std::vector<std::string> leftoverDeployments(std::set<std::string> withResources,
                                             const std::vector<ManagedInstance>& live);

// ListManaged and DeploymentsWithResources at the same time, in the
// session's region; each failure is kept in the result, the end of `ctx`
// included: callers look at their context first.
RegionInventory inventoryOf(const Context& ctx, const AWS& session);

// Called at most once, on another thread, with the regions that have not
// answered slowRegionsAfter into the inventory.
using OnSlowRegions = std::function<void(const std::vector<std::string>& waitingFor)>;

// DescribeRegions in the session's region, then inventoryOf every enabled
// region, regionsAtOnce at a time, each call under the client's retries and
// `ctx`, each region bounded by regionTimeout. Sorted by region, each
// region's instances by launch time. Throws DescribeRegions' error, and the
// context's error once it ends (after every region's calls have returned).
std::vector<RegionInventory> InventoryEverywhere(const Context& ctx, const AWS& session,
                                                 const OnSlowRegions& onSlow = {});

}  // namespace vorn
