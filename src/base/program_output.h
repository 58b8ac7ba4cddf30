// Runs a program found through the search path, without a shell, and
// returns what it printed, for small queries of the system such as ps.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

struct OutputBounds {
  std::size_t maxBytes = 64 << 10;
  std::chrono::milliseconds timeout{3000};
};

// The standard output of argv[0] run with the arguments argv[1...], the
// process environment, standard input from /dev/null and its error output
// discarded. Empty when it cannot be started, ends with a failure status or
// a signal, prints more than bounds.maxBytes or runs longer than
// bounds.timeout (the last two end it with SIGKILL). Never throws for the
// program's sake.
std::optional<std::string> programOutput(const std::vector<std::string>& argv,
                                         OutputBounds bounds = {});

}  // namespace vorn
