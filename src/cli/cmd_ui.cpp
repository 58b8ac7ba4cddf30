#include <iostream>

#include "base/flags.h"
#include "cli/commands.h"
#include "cli/not_built.h"

namespace vorn {

void cmdUI(const Context&, const Args& args, bool mouse) {
  std::string region = "ap-northeast-2";
  bool noMouse = false;
  const char* name = mouse ? "gui" : "tui";
  FlagSet set(name, std::cerr);
  set.add("region", &region, "region to start in");
  set.add("no-mouse", &noMouse, "disable mouse support");
  set.parse(args);
  throw notAvailable(name);
}

}  // namespace vorn
