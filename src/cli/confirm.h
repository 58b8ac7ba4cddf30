#pragma once

#include <unistd.h>

#include <iostream>
#include <string>

#include "base/context.h"

namespace vorn {

// Writes `prompt` to `out` and reads one line from the descriptor `in`: true
// for "y" or "yes" in any case, surrounded by any white space; false for
// anything else. Throws "read confirmation: <cause>" when the input ends or
// fails before a newline ("pass --yes to confirm without a terminal" when
// it ends and is no terminal), and the context's error within ~100 ms of
// `ctx` ending, so an interrupt at the prompt ends the wait.
bool confirm(const Context& ctx, const std::string& prompt, int in = STDIN_FILENO,
             std::ostream& out = std::cout);

}  // namespace vorn
