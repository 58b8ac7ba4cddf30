// Runs a user's configured command through /bin/sh -c and collects what it
// prints, for credential_process.
#pragma once

#include <chrono>
#include <string>

#include "base/context.h"
#include "cloud/aws/environment.h"

namespace vorn::aws {

struct CommandResult {
  int exitStatus = 0;  // 128 + the signal number when a signal ended it
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs `command` with `env` as its whole environment, standard input from
// /dev/null, the signal mask and SIGINT/SIGTERM/SIGPIPE handling reset to
// the defaults, in a process group of its own. Returns once the shell has
// exited and closed its output, or shortly after it exited when something it
// started keeps the output open (that process is left alone). Ends the whole
// group (SIGTERM, then SIGKILL) and throws the context's error when `ctx`
// ends, or "timed out after <d>" when `timeout` passes first; throws when it
// cannot be started or prints more than a few MiB.
CommandResult runShellCommand(const Context& ctx, const std::string& command,
                              const Environment& env, std::chrono::milliseconds timeout);

}  // namespace vorn::aws
