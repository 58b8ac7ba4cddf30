#include <iostream>

#include "base/flags.h"
#include "base/json_writer.h"
#include "cli/commands.h"
#include "cloud/iam_policy.h"

namespace vorn {

void cmdPolicy(const Context&, const Args& args) {
  FlagSet set("policy", std::cerr);
  set.parse(args);
  std::cout << marshalIndent(LeastPrivilegePolicy()) << "\n" << std::flush;
}

}  // namespace vorn
