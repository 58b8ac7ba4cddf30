#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/ostream.h>
#include <fmt/ranges.h>

#include "base/cells.h"
#include "base/duration.h"
#include "base/flags.h"
#include "base/json_writer.h"
#include "base/shell_quote.h"
#include "base/tabwriter.h"
#include "base/terminal_text.h"
#include "cli/cdn_leftovers.h"
#include "cli/commands.h"
#include "cli/list_json.h"
#include "cli/region_choice.h"
#include "cli/servers_elsewhere.h"
#include "cloud/every_region.h"
#include "cloud/region_name.h"
#include "cloud/session.h"
#include "launch/record_sync.h"

namespace vorn {

namespace {

struct ListFlags {
  std::string region = defaultRegion;
  std::string profile;
  bool allRegions = false;
  bool json = false;
};

constexpr const char* columns = "DEPLOYMENT\tINSTANCE\tTYPE\tSTATE\tPUBLIC IP\tLAUNCHED\tCREDS\n";

// One row's cells after the region's, tab-separated.
std::string rowCells(const ManagedInstance& instance, const std::set<std::string>& local) {
  // An instance without a deployment ID can have no record, whatever
  // record without an ID the directory may hold.
  bool held = !instance.DeploymentID.empty() && local.count(instance.DeploymentID) > 0;
  // Every field comes from the cloud; escaped, none can forge a row.
  return fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\n", orDash(terminalSafe(instance.DeploymentID)),
                     terminalSafe(instance.InstanceID), terminalSafe(instance.InstanceType),
                     terminalSafe(instance.State), orDash(terminalSafe(instance.PublicIP)),
                     localMinute(instance.LaunchedAt), held ? "local" : "missing");
}

// One stderr line when deployments left a group, key pair or distribution
// without an instance; `down` removes such remains. It finds a deployment without a
// record in the default region only, so other regions are named. IDs and
// regions come from the cloud: quoted, each stays one word of the command.
void printLeftovers(const std::vector<RegionInventory>& inventories) {
  std::vector<std::string> commands;
  for (const RegionInventory& inventory : inventories) {
    for (const std::string& id : inventory.Leftovers) {
      std::string command = "vorn down " + shellQuote(id);
      if (inventory.Region != defaultRegion) command += " --region " + shellQuote(inventory.Region);
      commands.push_back(terminalSafe(command));
    }
  }
  if (commands.empty()) return;
  fmt::print(std::cerr,
             "{} {} without an instance left a security group, key pair or CloudFront "
             "distribution; remove {}: {}\n",
             commands.size(), commands.size() == 1 ? "deployment" : "deployments",
             commands.size() == 1 ? "it" : "them", fmt::join(commands, "; "));
}

std::vector<ManagedInstance> instancesOf(const std::vector<RegionInventory>& inventories) {
  std::vector<ManagedInstance> all;
  for (const RegionInventory& inventory : inventories) {
    all.insert(all.end(), inventory.Instances.begin(), inventory.Instances.end());
  }
  return all;
}

void printTable(const std::vector<RegionInventory>& inventories, const std::set<std::string>& local,
                bool withRegion) {
  TabWriter table(std::cout, 0, 2);
  table.write(withRegion ? std::string("REGION\t") + columns : columns);
  for (const RegionInventory& inventory : inventories) {
    for (const ManagedInstance& instance : inventory.Instances) {
      table.write((withRegion ? terminalSafe(inventory.Region) + "\t" : "") +
                  rowCells(instance, local));
    }
  }
  table.flush();
}

// The listing as text or JSON; `none` is what an empty text listing says.
void printListing(const std::vector<RegionInventory>& inventories, const ListFlags& f,
                  const std::string& none) {
  std::vector<ManagedInstance> all = instancesOf(inventories);
  // An unreadable state directory leaves the set empty: every row says "missing".
  std::set<std::string> local;
  if (!all.empty()) local = completeLocalRecords(all, std::cerr);
  if (f.json) {
    std::cout << marshalIndent(listDocument(inventories, local)) << "\n" << std::flush;
    return;
  }
  if (all.empty()) {
    std::cout << none << std::flush;
  } else {
    printTable(inventories, local, f.allRegions);
  }
  printLeftovers(inventories);
}

// The leftovers are looked for beside the inventory, so that they cost
// `list` no time; looking for them may fail without failing the list.
void listRegion(const Context& ctx, const AWS& session, const ListFlags& f) {
  RegionInventory inventory = inventoryWithDistributions(ctx, session);
  ctx.throwIfDone();
  if (inventory.Failure) throw *inventory.Failure;
  if (inventory.LeftoversFailure) {
    fmt::print(std::cerr, "warning: looking for leftovers failed: {}\n",
               inventory.LeftoversFailure->message());
  }
  printListing({inventory}, f, fmt::format("no vorn instances in {}\n", session.Region));
  noteServersElsewhere(session.Region, std::cerr);
}

// Said only when a region keeps the others waiting.
void sayWaiting(const std::vector<std::string>& regions) {
  std::vector<std::string> names;
  for (const std::string& region : regions) names.push_back(terminalSafe(region));
  fmt::print(std::cerr, "waiting for {} (up to {} each)\n", fmt::join(names, ", "),
             formatDuration(regionTimeout));
}

void listEveryRegion(const Context& ctx, const AWS& session, const ListFlags& f) {
  std::vector<RegionInventory> inventories =
      inventoryEverywhereWithDistributions(ctx, session, sayWaiting);
  std::size_t failed = 0;
  for (const RegionInventory& inventory : inventories) {
    std::string region = terminalSafe(inventory.Region);
    if (inventory.Failure) {
      ++failed;
      fmt::print(std::cerr, "warning: {}: {}\n", region, inventory.Failure->message());
    }
    if (inventory.LeftoversFailure) {
      fmt::print(std::cerr, "warning: {}: looking for leftovers failed: {}\n", region,
                 inventory.LeftoversFailure->message());
    }
  }
  if (failed == inventories.size()) {
    throw errorf("no region could be listed ({} failed)", failed);
  }
  printListing(inventories, f,
               fmt::format("no vorn instances in {} regions\n", inventories.size() - failed));
}

}  // namespace

void cmdList(const Context& ctx, const Args& args) {
  ListFlags f;
  FlagSet set("list", std::cerr);
  set.add("region", &f.region, "AWS region", checkRegionName);
  set.add("profile", &f.profile, "AWS shared-config profile");
  set.add("all-regions", &f.allRegions,
          "list every region enabled for the account (asked from --region)");
  set.add("json", &f.json, "print one JSON document instead of the table");
  if (!set.parse(args).empty()) throw Error("usage: vorn list [flags]");

  AWS session = NewAWS(ctx, f.region, Auth{.Profile = f.profile});
  if (f.allRegions) {
    listEveryRegion(ctx, session, f);
  } else {
    listRegion(ctx, session, f);
  }
}

}  // namespace vorn
