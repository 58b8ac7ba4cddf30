// The program's entry: dispatch of the command word, usage text, and the
// mapping of a command's outcome to text and an exit status.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"

namespace vorn {

// Runs the command named by args[0] (args exclude the program's path) and
// returns the process exit status: 0, 1, 2 or 130.
int runCommandLine(const Context& ctx, const std::vector<std::string>& args);

void usage();

}  // namespace vorn
