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
// /dev/null and the signal mask and SIGINT/SIGTERM/SIGPIPE handling reset to
// the defaults. Kills it and throws the context's error when `ctx` ends, or
// "timed out after <d>" when `timeout` passes first; throws when it cannot be
// started or prints more than a few MiB.
CommandResult runShellCommand(const Context& ctx, const std::string& command,
                              const Environment& env, std::chrono::milliseconds timeout);

}  // namespace vorn::aws
