#include <iostream>

#include "base/error.h"
#include "base/flags.h"
#include "base/quote.h"
#include "cli/commands.h"
#include "cli/completion.h"
#include "cli/entry.h"

namespace vorn {

void cmdCompletion(const Context&, const Args& args) {
  FlagSet set("completion", std::cerr);
  std::vector<std::string> rest = set.parse(args);
  if (rest.size() != 1) throw Error("usage: vorn completion bash|zsh|fish");
  std::vector<CompletionCommand> commands = completionCommands(commandHelps());
  const std::string& shell = rest[0];
  if (shell == "bash") {
    std::cout << bashCompletion(commands);
  } else if (shell == "zsh") {
    std::cout << zshCompletion(commands);
  } else if (shell == "fish") {
    std::cout << fishCompletion(commands);
  } else {
    throw errorf("unknown shell {} (usage: vorn completion bash|zsh|fish)", goQuote(shell));
  }
  std::cout << std::flush;
}

}  // namespace vorn
