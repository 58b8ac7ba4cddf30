#pragma once

#include <iosfwd>
#include <string>

#include "cli/qr_codes.h"
#include "launch/launch_plan.h"

namespace vorn {

// Where a rehearsal puts what it makes beside its summary.
struct RehearsalOutput {
  std::string outDir;    // empty: write no client files
  std::string dumpPath;  // empty: do not save the rendered user data
  QRCodes qr = QRCodes::off;
  bool json = false;  // the plan as one JSON object in place of the summary
};

// Rehearses `plan`: its real secrets and user data, the sheet with a
// placeholder address; nothing in the cloud is contacted and no record is
// saved. The files are made first, so that a bad path fails before
// anything is printed. Writes to `out`; throws Error.
void dryRunUp(const LaunchPlan& plan, const RehearsalOutput& output, std::ostream& out);

}  // namespace vorn
