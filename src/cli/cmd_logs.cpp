#include <iostream>

#include <fmt/ostream.h>

#include "base/flags.h"
#include "cli/commands.h"
#include "cli/region_choice.h"
#include "cloud/region_name.h"
#include "cloud/session.h"
#include "launch/provision_report.h"
#include "launch/server_state.h"

namespace vorn {

namespace {

struct LogsFlags {
  std::string region = defaultRegion;
  bool regionGiven = false;
  std::string profile;
  std::int64_t lines = 60;
  bool all = false;
  std::vector<std::string> args;
};

LogsFlags parseLogsFlags(const Args& args) {
  LogsFlags f;
  FlagSet set("logs", std::cerr);
  set.add("region", &f.region, "AWS region", checkRegionName);
  set.add("profile", &f.profile, "AWS shared-config profile");
  set.add("lines", &f.lines, "how many of the console's last lines to print");
  set.add("all", &f.all, "print the whole console output");
  f.args = set.parseAroundOperand(args);
  f.regionGiven = set.wasSet("region");
  if (f.args.size() != 1 || f.args.front().empty()) {
    throw Error("usage: vorn logs <deployment-id> [--lines N | --all]");
  }
  if (f.lines < 1) set.rejectValue("lines", std::to_string(f.lines), "must be at least 1");
  return f;
}

}  // namespace

void cmdLogs(const Context& ctx, const Args& args) {
  LogsFlags f = parseLogsFlags(args);
  const std::string& id = f.args.front();
  AWS session =
      NewAWS(ctx, deploymentRegion(f.regionGiven ? std::optional(f.region) : std::nullopt, id),
             Auth{.Profile = f.profile});
  // Found by its tags only: an instance that is not ours is never read.
  DeploymentResources found = session.FindDeployment(ctx, id);
  const ManagedInstance* instance = found.current();
  if (!instance) {
    throw noInstanceMatches(id, session.Region);
  }
  if (isTerminating(*instance)) {
    throw Error(downReason({.instance = *instance}, id, session.Region, Timestamp::now()));
  }
  std::vector<std::string> lines = cleanConsole(session.ConsoleOutput(ctx, instance->InstanceID));
  std::cout << consoleSummary(lines) << "\n";
  for (const std::string& line : lastLines(lines, f.all ? 0 : static_cast<std::size_t>(f.lines))) {
    std::cout << line << "\n";
  }
  std::cout << std::flush;
}

}  // namespace vorn
