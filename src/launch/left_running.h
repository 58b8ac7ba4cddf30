// What an operator must hear when a launch ends after its instance exists:
// nothing is undone then, so the server keeps running, and costing, under
// its record.
#pragma once

#include <string>

#include "artifacts/state.h"

namespace vorn {

// One line naming the deployment and its instance, saying that it runs and
// is billed, with the commands that print its credentials and terminate it
// (the latter with --region when the record's region is not the default).
// Safe to print: every value is escaped, and quoted for the shell in the
// commands.
std::string leftRunningNotice(const Deployment& record);

}  // namespace vorn
