// The program's entry: dispatch of the command word, usage text, and the
// mapping of a command's outcome to text and an exit status.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"

namespace vorn {

// Runs the command named by args[0] (args exclude the program's path
// `argv0`, empty when the process has no arguments at all) and returns the
// process exit status: 0, 1, 2, 130, or 141 when the reader of standard
// output has gone. Without a command word it opens the interface when the
// program was double-clicked on the desktop.
int runCommandLine(const Context& ctx, const std::string& argv0,
                   const std::vector<std::string>& args);

void usage();

struct CommandHelp {
  std::string word;  // a command word or alias
  std::string help;  // its flag set's help: "Usage of <name>:" and the flags
};

// The help of every command word, taken from the flag sets the commands
// parse with, so that completion scripts cannot drift from them.
std::vector<CommandHelp> commandHelps();

}  // namespace vorn
