#include <iostream>

#include "base/flags.h"
#include "cli/commands.h"
#include "cli/not_built.h"

namespace vorn {

void cmdList(const Context&, const Args& args) {
  std::string region = "ap-northeast-2";
  std::string profile;
  FlagSet set("list", std::cerr);
  set.add("region", &region, "AWS region");
  set.add("profile", &profile, "AWS shared-config profile");
  set.parse(args);
  throw notAvailable("list");
}

void cmdCreds(const Context&, const Args& args) {
  std::string outDir;
  bool write = false;
  FlagSet set("creds", std::cerr);
  set.add("out-dir", &outDir, "also write the files to this directory");
  set.add("write", &write, "write the credential files as well as printing them");
  set.parse(args);
  throw notAvailable("creds");
}

void cmdStatus(const Context&, const Args& args) {
  FlagSet set("status", std::cerr);
  set.parse(args);
  throw notAvailable("status");
}

}  // namespace vorn
