#include <iostream>
#include <optional>

#include <fmt/ostream.h>

#include "artifacts/cdn_route.h"
#include "base/flags.h"
#include "base/terminal_text.h"
#include "cli/commands.h"
#include "cli/progress_lines.h"
#include "cli/region_choice.h"
#include "cloud/region_name.h"
#include "launch/cdn_repair.h"
#include "launch/cdn_setup.h"

namespace vorn {

namespace {

struct CdnFlags {
  std::string region;
  std::optional<std::string> regionGiven;
  std::string profile;
  std::string id;
};

CdnFlags parseCdnFlags(const Args& args) {
  CdnFlags f;
  FlagSet set("cdn", std::cerr);
  set.add("region", &f.region,
          fmt::format("AWS region (default: the deployment's, from its record, else {})",
                      defaultRegion),
          checkRegionName);
  set.add("profile", &f.profile, "AWS shared-config profile");
  std::vector<std::string> positional = set.parseAroundOperand(args);
  if (positional.size() != 1 || positional.front().empty()) {
    throw Error("usage: vorn cdn <deployment-id> [flags]");
  }
  f.id = positional.front();
  if (set.wasSet("region")) f.regionGiven = f.region;
  return f;
}

}  // namespace

void cmdCdn(const Context& ctx, const Args& args) {
  CdnFlags f = parseCdnFlags(args);
  AWS session = NewAWS(ctx, deploymentRegion(f.regionGiven, f.id), Auth{.Profile = f.profile});
  std::cout << "==> CDN route for " << f.id << " in " << session.Region << std::endl;
  RepairedCdnRoute done = RepairCdnRoute(ctx, session, f.id, progressLines(std::cout));
  const ManagedDistribution& d = done.distribution;
  fmt::print(std::cout, "\n  distribution  {} ({}): {}\n  subscription  {}\n", terminalSafe(d.ID),
             terminalSafe(d.DomainName), describeState(d),
             terminalSafe(subscriptionURL(d.DomainName, *done.record.Secrets->Cdn)));
  std::cout.flush();
}

}  // namespace vorn
