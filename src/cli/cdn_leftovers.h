// The inventories of `list` and `down --all`, with the deployments whose
// instance, groups and key pairs are gone but whose CloudFront distribution
// is left (a teardown that ran out of time waiting for CloudFront). Only
// the local records of a CDN route are looked for, so that a listing
// without one makes no CloudFront call; the account's distributions, global
// to it, are listed once beside the regions' calls, whatever their number.
#pragma once

#include <vector>

#include "base/context.h"
#include "cloud/every_region.h"
#include "cloud/session.h"

namespace vorn {

// inventoryOf, with those leftovers of the session's region added.
RegionInventory inventoryWithDistributions(const Context& ctx, const AWS& session);

// InventoryEverywhere, with those leftovers added to their regions.
std::vector<RegionInventory> inventoryEverywhereWithDistributions(const Context& ctx,
                                                                  const AWS& session,
                                                                  const OnSlowRegions& onSlow);

}  // namespace vorn
