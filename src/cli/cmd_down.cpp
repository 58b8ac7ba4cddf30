#include <algorithm>
#include <iostream>
#include <iterator>

#include <fmt/ostream.h>
#include <fmt/ranges.h>

#include "artifacts/state.h"
#include "base/cells.h"
#include "base/flags.h"
#include "base/shell_quote.h"
#include "base/terminal_text.h"
#include "cli/cdn_leftovers.h"
#include "cli/commands.h"
#include "cli/confirm.h"
#include "cli/progress_lines.h"
#include "cli/region_choice.h"
#include "cli/servers_elsewhere.h"
#include "cloud/every_region.h"
#include "cloud/region_name.h"
#include "cloud/session.h"
#include "launch/launch.h"

namespace vorn {

namespace {

struct DownFlags {
  std::string region = defaultRegion;
  bool regionGiven = false;
  std::string profile;
  bool all = false;
  bool yes = false;
  bool keepState = false;
  Duration timeout = std::chrono::minutes(10);
  std::vector<std::string> args;
};

DownFlags parseDownFlags(const Args& args) {
  DownFlags f;
  FlagSet set("down", std::cerr);
  set.add("region", &f.region, "AWS region", checkRegionName);
  set.add("profile", &f.profile, "AWS shared-config profile");
  set.add("all", &f.all, "tear down every vorn deployment in the region");
  set.add("yes", &f.yes, "do not ask for confirmation");
  set.add("keep-state", &f.keepState, "keep the local credential record");
  set.add("timeout", &f.timeout, "timeout for termination and for a distribution's disable");
  f.args = set.parseAroundOperand(args);
  f.regionGiven = set.wasSet("region");
  return f;
}

// One target or all of them, never both: an ID beside --all would be
// ignored, and an empty ID would select the instances without a deployment
// tag.
void checkUsage(const DownFlags& f) {
  bool oneID = f.args.size() == 1 && !f.args.front().empty();
  if (f.all ? !f.args.empty() : !oneID) {
    throw Error("usage: vorn down <deployment-id> | vorn down --all");
  }
}

// A deployment launched elsewhere is torn down where its record says it runs.
std::string targetRegion(const DownFlags& f) {
  if (f.all) return f.region;
  return deploymentRegion(f.regionGiven ? std::optional(f.region) : std::nullopt, f.args.front());
}

// A deployment with no live instance may still have its security group,
// key pair or record (a launch or a teardown that did not finish, an
// instance that ended itself): then the deployment alone is the target.
bool hasLeftovers(const Context& ctx, const AWS& session, const std::string& id) {
  try {
    std::optional<Deployment> record = LoadDeploymentIfExists(id);
    if (record && record->Region == session.Region) return true;
  } catch (const Error&) {
    // An unreadable record is no target of its own; the cloud decides.
  }
  return session.FindDeployment(ctx, id).anyLeft();
}

// Every managed instance, then every deployment that has none left but
// still owns a group or key pair tagged as ours. Looking for the latter may
// fail without keeping the instances from going.
std::vector<ManagedInstance> everyTarget(const Context& ctx, const AWS& session) {
  RegionInventory inventory = inventoryWithDistributions(ctx, session);
  ctx.throwIfDone();
  if (inventory.Failure) throw *inventory.Failure;
  if (inventory.LeftoversFailure) {
    fmt::print(std::cerr, "warning: looking for leftovers failed: {}\n",
               terminalSafe(inventory.LeftoversFailure->message()));
  }
  std::vector<ManagedInstance> targets = std::move(inventory.Instances);
  for (std::string& id : inventory.Leftovers) targets.push_back({.DeploymentID = std::move(id)});
  return targets;
}

// Targets come from what the cloud shows tagged as ours only, so nothing
// without the management tag can be chosen, whatever ID is given.
std::vector<ManagedInstance> chooseTargets(const Context& ctx, const AWS& session,
                                           const DownFlags& f) {
  if (f.all) return everyTarget(ctx, session);
  std::vector<ManagedInstance> instances = session.ListManaged(ctx);
  const std::string& id = f.args.front();
  std::vector<ManagedInstance> targets;
  std::copy_if(
      instances.begin(), instances.end(), std::back_inserter(targets),
      [&](const ManagedInstance& i) { return i.DeploymentID == id || i.InstanceID == id; });
  if (targets.empty() && hasLeftovers(ctx, session, id)) {
    targets.push_back({.DeploymentID = id});
  }
  if (targets.empty()) {
    throw noInstanceMatches(id, session.Region);
  }
  return targets;
}

void listInstances(const std::vector<ManagedInstance>& targets, const std::string& region) {
  fmt::print(std::cout, "The following will be TERMINATED in {}:\n\n", region);
  for (const ManagedInstance& t : targets) {
    fmt::print(std::cout, "  {}  {}  {}  {}\n", terminalSafe(t.DeploymentID),
               terminalSafe(t.InstanceID), terminalSafe(t.InstanceType),
               terminalSafe(orDash(t.PublicIP)));
  }
  std::cout << "\n";
}

// Deployments whose instance is gone, by ID.
void listLeftovers(const std::vector<std::string>& ids, const std::string& region) {
  if (ids.size() == 1) {
    fmt::print(std::cout,
               "No instance of {} runs in {}; what is left of it will be REMOVED:\n"
               "  its security group, key pair, key file and local record\n\n",
               ids.front(), region);
    return;
  }
  fmt::print(std::cout,
             "No instance of these deployments runs in {}; what is left of them will be "
             "REMOVED:\n  their security groups, key pairs, key files and local records\n\n",
             region);
  for (const std::string& id : ids) fmt::print(std::cout, "  {}\n", id);
  std::cout << "\n";
}

// The distributions that go with the targets, as their records name them.
void listDistributions(const std::vector<ManagedInstance>& targets, const std::string& region) {
  std::vector<std::string> lines;
  for (const ManagedInstance& t : targets) {
    std::optional<Deployment> record;
    try {
      if (!t.DeploymentID.empty()) record = LoadDeploymentIfExists(t.DeploymentID);
    } catch (const Error&) {
      continue;  // the teardown says why
    }
    if (!record || !record->Cdn || record->Region != region) continue;
    const std::string& id = record->Cdn->DistributionID;
    lines.push_back(fmt::format("  {}  {}  {}\n", terminalSafe(t.DeploymentID),
                                id.empty() ? "its distribution, if CloudFront made one" : id,
                                orDash(record->Cdn->Domain)));
  }
  if (lines.empty()) return;
  fmt::print(std::cout, "Their CloudFront distributions will be disabled and DELETED:\n\n{}\n",
             fmt::join(lines, ""));
}

std::string question(std::size_t instances, const std::vector<std::string>& leftovers) {
  std::string left =
      leftovers.size() == 1 ? leftovers.front() : fmt::format("{} deployments", leftovers.size());
  if (leftovers.empty()) return fmt::format("Terminate {} instance(s)? [y/N]: ", instances);
  if (instances == 0) return fmt::format("Remove what is left of {}? [y/N]: ", left);
  return fmt::format("Terminate {} instance(s) and remove what is left of {}? [y/N]: ", instances,
                     left);
}

// Shows what will go and asks, unless `yes`.
bool approved(const Context& ctx, const std::vector<ManagedInstance>& targets,
              const std::string& region, bool yes) {
  std::vector<ManagedInstance> instances;
  std::vector<std::string> leftovers;
  for (const ManagedInstance& t : targets) {
    if (t.InstanceID.empty()) {
      leftovers.push_back(terminalSafe(t.DeploymentID));
    } else {
      instances.push_back(t);
    }
  }
  if (!instances.empty()) listInstances(instances, region);
  if (!leftovers.empty()) listLeftovers(leftovers, region);
  listDistributions(targets, region);
  return yes || confirm(ctx, question(instances.size(), leftovers));
}

// A target whose teardown did not finish, for the interrupt's notice.
struct Unfinished {
  const ManagedInstance* target;
  bool terminated;  // its instance's termination was confirmed, or it had none
};

// What an interrupt leaves: each unfinished target, whether it may still be
// billed, and the command that finishes it, with the region it needs.
std::string unfinishedNotice(const std::vector<Unfinished>& unfinished, const std::string& region) {
  std::vector<std::string> lines;
  for (const auto& [target, terminated] : unfinished) {
    const std::string& id =
        target->DeploymentID.empty() ? target->InstanceID : target->DeploymentID;
    std::string command = "vorn down " + shellQuote(id);
    if (deploymentRegion(std::nullopt, id) != region) command += " --region " + shellQuote(region);
    std::string state = terminated
                            ? fmt::format("what is left of deployment {} is not billed", id)
                            : fmt::format(
                                  "instance {} may still be running and billed: its termination "
                                  "was not confirmed",
                                  target->InstanceID);
    lines.push_back(terminalSafe(fmt::format("{}; '{}' finishes the job", state, command)));
  }
  return fmt::format("{}", fmt::join(lines, "\n"));
}

}  // namespace

void cmdDown(const Context& ctx, const Args& args) {
  DownFlags f = parseDownFlags(args);
  checkUsage(f);
  AWS session = NewAWS(ctx, targetRegion(f), Auth{.Profile = f.profile});
  std::vector<ManagedInstance> targets = chooseTargets(ctx, session, f);
  if (f.all) noteServersElsewhere(session.Region, std::cerr);
  if (targets.empty()) {
    fmt::print(std::cout, "no vorn instances in {}\n", session.Region);
    return;
  }
  if (!approved(ctx, targets, session.Region, f.yes)) {
    std::cout << "aborted" << std::endl;
    return;
  }
  std::vector<Unfinished> unfinished;
  Progress lines = progressLines(std::cout);
  for (const ManagedInstance& target : targets) {
    bool terminated = target.InstanceID.empty();
    try {
      Teardown(ctx, session, target, f.timeout, f.keepState, lines, [&] { terminated = true; });
    } catch (const Error& e) {
      std::cout.flush();
      fmt::print(std::cerr, "    error: {}\n", terminalSafe(e.message()));
      unfinished.push_back({&target, terminated});
    }
  }
  if (!unfinished.empty()) {
    std::string message = fmt::format("{} resource(s) could not be removed; check the AWS console",
                                      unfinished.size());
    // What remains is reported above; an interrupt still ends the command as
    // one, which shows no message: its notice says what is left.
    if (auto interrupt = ctx.err()) {
      throw Error::withNotice(Error(message + ": ", *interrupt),
                              unfinishedNotice(unfinished, session.Region));
    }
    throw Error(message);
  }
  std::cout << "\ndone" << std::endl;
}

}  // namespace vorn
