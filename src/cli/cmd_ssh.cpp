#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "artifacts/known_hosts.h"
#include "artifacts/state.h"
#include "base/error.h"
#include "base/files.h"
#include "base/flags.h"
#include "base/port_range.h"
#include "cli/commands.h"
#include "cli/ssh_command.h"

namespace vorn {

namespace {

std::optional<int> portFromEnvironment() {
  const char* value = std::getenv(sshPortVariable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  int port = portNumber(value);
  if (port == 0) throw errorf("{} must be a TCP port, got {}", sshPortVariable, value);
  return port;
}

}  // namespace

void cmdSsh(const Context&, const Args& args) {
  FlagSet set("ssh", std::cerr);
  // Everything after the ID is the remote command, its dashes included.
  Args operands = set.parse(args);
  if (operands.empty() || operands.front().empty()) {
    throw Error("usage: vorn ssh <deployment-id> [command...]");
  }
  Deployment d = LoadDeployment(operands.front());
  std::vector<std::string> argv =
      sshArguments(d, Args(operands.begin() + 1, operands.end()), portFromEnvironment());
  // From the record, should the file have gone since it was last saved.
  writeKnownHosts(d);
  std::vector<char*> cArgs;
  for (std::string& arg : argv) cArgs.push_back(arg.data());
  cArgs.push_back(nullptr);
  std::cout.flush();
  ::execvp("ssh", cArgs.data());
  throw osError("run", "ssh", errno);
}

}  // namespace vorn
