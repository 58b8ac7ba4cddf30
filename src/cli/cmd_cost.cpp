// `vorn cost`: what vorn's servers have cost this month so far.
#include <iostream>

#include <fmt/ostream.h>

#include "base/flags.h"
#include "base/json_writer.h"
#include "base/terminal_text.h"
#include "billing/server_costs.h"
#include "cli/commands.h"
#include "cli/servers_elsewhere.h"
#include "cloud/every_region.h"
#include "cloud/region_name.h"
#include "cloud/session.h"

namespace vorn {

namespace {

struct CostFlags {
  std::string region = defaultRegion;
  std::string profile;
  bool allRegions = false;
  bool json = false;
};

// The regions' instances, each region's listing failure a warning and a
// gap in `report`; throws when no region could be listed.
std::vector<RegionInventory> listedRegions(const Context& ctx, const AWS& session, bool allRegions,
                                           CostReport& report) {
  if (!allRegions) {
    RegionInventory inventory = inventoryOf(ctx, session);
    ctx.throwIfDone();
    if (inventory.Failure) throw *inventory.Failure;
    return {inventory};
  }
  std::vector<RegionInventory> inventories = InventoryEverywhere(ctx, session);
  std::vector<RegionInventory> listed;
  for (RegionInventory& inventory : inventories) {
    if (inventory.Failure) {
      fmt::print(std::cerr, "warning: {}: {}\n", terminalSafe(inventory.Region),
                 inventory.Failure->message());
      report.failedRegions.push_back({inventory.Region, inventory.Failure->message()});
    } else {
      listed.push_back(std::move(inventory));
    }
  }
  if (listed.empty()) throw errorf("no region could be listed ({} failed)", inventories.size());
  return listed;
}

}  // namespace

void cmdCost(const Context& ctx, const Args& args) {
  CostFlags f;
  FlagSet set("cost", std::cerr);
  set.add("region", &f.region, "AWS region", checkRegionName);
  set.add("profile", &f.profile, "AWS shared-config profile");
  set.add("all-regions", &f.allRegions,
          "every region enabled for the account (asked from --region)");
  set.add("json", &f.json, "print one JSON document instead of the table");
  if (!set.parse(args).empty()) throw Error("usage: vorn cost [flags]");

  AWS session = NewAWS(ctx, f.region, Auth{.Profile = f.profile});
  CostReport report;
  report.now = std::chrono::system_clock::now();
  readLocalRecords(report);
  std::vector<RegionInventory> regions = listedRegions(ctx, session, f.allRegions, report);
  for (const RegionInventory& region : regions) {
    AWS regional = session.inRegion(region.Region);
    addRegionCosts(ctx, regional, region.Instances, report);
    addEndedCosts(ctx, regional, region.Instances, report);
  }
  addCapsFromRecords(report);
  for (const std::string& warning : report.warnings()) {
    fmt::print(std::cerr, "warning: {}\n", terminalSafe(warning));
  }
  if (f.json) {
    std::cout << marshalIndent(costDocument(report)) << "\n" << std::flush;
  } else if (report.servers.empty()) {
    std::cout << (f.allRegions ? fmt::format("no vorn instances in {} regions\n", regions.size())
                               : fmt::format("no vorn instances in {}\n", session.Region))
              << std::flush;
  } else {
    std::cout << costTable(report, f.allRegions) << std::flush;
  }
  if (!f.allRegions) noteServersElsewhere(session.Region, std::cerr);
}

}  // namespace vorn
