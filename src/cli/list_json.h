// The document `vorn list --json` prints, for one region or every region.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "cloud/every_region.h"

namespace vorn {

// "regions" (those asked), "servers" (one per instance, in the order
// given, with its region and whether `local` holds its record),
// "leftovers" (deployments without an instance), "failed_regions" (regions
// that could not be listed) and "failed_leftover_regions" (regions listed
// whose leftovers could not be looked for), each failure with its error.
JsonValue listDocument(const std::vector<RegionInventory>& inventories,
                       const std::set<std::string>& local);

}  // namespace vorn
