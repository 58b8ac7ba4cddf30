#include <iostream>

#include "base/flags.h"
#include "base/json_writer.h"
#include "cli/commands.h"
#include "cloud/region_name.h"
#include "cloud/session.h"
#include "doctor/doctor.h"
#include "doctor/report.h"

namespace vorn {

void cmdDoctor(const Context& ctx, const Args& args) {
  std::string region = defaultRegion;
  std::string profile;
  bool json = false;
  FlagSet set("doctor", std::cerr);
  set.add("region", &region, "AWS region", checkRegionName);
  set.add("profile", &profile, "AWS shared-config profile");
  set.add("json", &json, "print one JSON document instead of the checklist");
  if (!set.parse(args).empty()) throw Error("usage: vorn doctor [flags]");

  std::vector<CheckResult> results = RunDoctor(ctx, region, Auth{.Profile = profile});
  if (json) {
    std::cout << marshalIndent(checklistDocument(results)) << "\n" << std::flush;
  } else {
    std::cout << checklistText(results);
    if (!anyFailed(results)) std::cout << "\n" << verdict(results) << "\n";
    std::cout << std::flush;
  }
  if (anyFailed(results)) throw Error(verdict(results));
}

}  // namespace vorn
