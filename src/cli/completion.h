// Shell completion: the command words, their flags and what each value or
// argument may be, rendered as a bash, zsh or fish completion script.
#pragma once

#include <string>
#include <vector>

#include "cli/entry.h"

namespace vorn {

struct CompletionFlag {
  std::string name;
  bool takesValue = false;
};

struct CompletionCommand {
  std::string name;                // the flag set's name
  std::vector<std::string> words;  // the word and its aliases
  std::vector<CompletionFlag> flags;
};

// Groups the words by the flag set their help names and reads the flags
// from it; words whose help names no flag set, and option-like words such
// as "--version", are left out.
std::vector<CompletionCommand> completionCommands(const std::vector<CommandHelp>& helps);

// The scripts for `vorn completion SHELL`. Deployment IDs are read from the
// record files in ~/.vorn when the shell completes, not when the script is
// made.
std::string bashCompletion(const std::vector<CompletionCommand>& commands);
std::string zshCompletion(const std::vector<CompletionCommand>& commands);
std::string fishCompletion(const std::vector<CompletionCommand>& commands);

}  // namespace vorn
