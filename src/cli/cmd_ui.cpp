#include <iostream>

#include "base/error.h"
#include "base/flags.h"
#include "base/quote.h"
#include "cli/commands.h"
#include "cloud/region_name.h"
#include "regions/catalogue.h"
#include "ui/ui.h"

namespace vorn {

void cmdUI(const Context& ctx, const Args& args, bool mouse) {
  std::string region = "ap-northeast-2";
  bool noMouse = false;
  const char* name = mouse ? "gui" : "tui";
  FlagSet set(name, std::cerr);
  set.add("region", &region, "region to start in", checkRegionName);
  set.add("no-mouse", &noMouse, "disable mouse support");
  set.parse(args);
  // Refused before the terminal is taken over, so the message stays readable.
  if (!RegionByCode(region)) throw errorf("unknown region {}", goQuote(region));
  RunUI(ctx, mouse && !noMouse, region);
}

}  // namespace vorn
