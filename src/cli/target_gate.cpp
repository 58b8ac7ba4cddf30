#include "cli/target_gate.h"

#include <fmt/format.h>

#include "launch/sni_check.h"
#include "settings.h"

namespace vorn {

void checkTargetBeforeLaunch(const Context& ctx, const std::string& sni, const std::string& region,
                             bool force, std::ostream& out) {
  // The default is known to be fit; checking it would only slow every launch.
  if (sni == settings::defaultSNI) return;
  out << "==> checking the REALITY target " << sni << "\n" << std::flush;
  SniCheck check = checkSNI(ctx, sni, region);
  out << sniCheckText(check) << "\n" << std::flush;
  if (check.fit()) return;
  if (force) {
    out << "  launching anyway (--force)\n\n" << std::flush;
    return;
  }
  throw Error::usage(fmt::format(
      "{} cannot serve as REALITY's target (see above); pick another --sni, or give --force to "
      "launch with it anyway",
      sni));
}

}  // namespace vorn
