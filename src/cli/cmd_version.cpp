#include <iostream>

#include "base/flags.h"
#include "cli/commands.h"
#include "cli/version.h"

namespace vorn {

void cmdVersion(const Context&, const Args& args) {
  FlagSet set("version", std::cerr);
  set.parse(args);
  std::cout << "vorn " << buildVersion << "\n" << std::flush;
}

}  // namespace vorn
