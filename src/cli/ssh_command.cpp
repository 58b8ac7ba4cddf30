#include "cli/ssh_command.h"

#include "artifacts/known_hosts.h"
#include "base/error.h"

namespace vorn {

std::vector<std::string> sshArguments(const Deployment& d, const std::vector<std::string>& command,
                                      std::optional<int> port) {
  if (d.KeyName.empty()) {
    throw errorf("deployment {} was launched without a key pair: it cannot be changed", d.ID);
  }
  if (d.SSHHostKey.empty()) {
    throw errorf(
        "deployment {} has no pinned SSH host key: it was launched by an earlier vorn, so its "
        "host cannot be checked",
        d.ID);
  }
  if (d.PublicIP.empty()) throw errorf("deployment {} has no public address yet", d.ID);
  std::vector<std::string> argv = {"ssh"};
  for (std::string& option : pinnedHostOptions(d.ID)) argv.push_back(std::move(option));
  argv.insert(argv.end(), {"-o", "BatchMode=yes"});
  if (port) {
    // The pinned entry is the address's own, whatever port the test serves.
    argv.insert(argv.end(), {"-p", std::to_string(*port), "-o", "HostKeyAlias=" + d.PublicIP});
  }
  if (!d.KeyPath.empty()) argv.insert(argv.end(), {"-i", d.KeyPath});
  // After "--" ssh reads no more options, from the command either.
  argv.insert(argv.end(), {"--", "ubuntu@" + d.PublicIP});
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

}  // namespace vorn
