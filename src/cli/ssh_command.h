// The system's ssh, pointed at a deployment over the pinned channel.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "artifacts/state.h"

namespace vorn {

// For tests: the port `vorn ssh` connects to in place of 22, checking the
// key recorded for the address itself.
inline constexpr const char* sshPortVariable = "VORN_SSH_PORT";

// The argument vector of "ssh" that opens a shell on the box, or runs
// `command` there: user ubuntu, the record's key file, the pinned
// known-hosts file, strict checking and no prompts. Throws
// "deployment <id> was launched without a key pair: it cannot be changed",
// "deployment <id> has no pinned SSH host key: ..." for a record from an
// earlier version, and "deployment <id> has no public address yet".
std::vector<std::string> sshArguments(const Deployment& d, const std::vector<std::string>& command,
                                      std::optional<int> port = std::nullopt);

}  // namespace vorn
