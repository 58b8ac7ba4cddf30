#include <iostream>

#include "base/flags.h"
#include "cli/commands.h"
#include "cli/not_built.h"

namespace vorn {

void cmdDown(const Context&, const Args& args) {
  std::string region = "ap-northeast-2";
  std::string profile;
  bool all = false;
  bool yes = false;
  bool keepState = false;
  Duration timeout = std::chrono::minutes(10);
  FlagSet set("down", std::cerr);
  set.add("region", &region, "AWS region");
  set.add("profile", &profile, "AWS shared-config profile");
  set.add("all", &all, "tear down every vorn deployment in the region");
  set.add("yes", &yes, "do not ask for confirmation");
  set.add("keep-state", &keepState, "keep the local credential record");
  set.add("timeout", &timeout, "timeout for termination");
  set.parse(args);
  throw notAvailable("down");
}

}  // namespace vorn
