#include "artifacts/known_hosts.h"

#include <fmt/format.h>

#include "base/error.h"
#include "base/files.h"
#include "base/shell_quote.h"

namespace vorn {

namespace {

constexpr mode_t privateDir = 0700;
constexpr mode_t privateFile = 0600;

}  // namespace

std::string knownHostsPath(const std::string& id) {
  checkDeploymentID(id);
  return joinPath(joinPath(StateDirPath(), "known_hosts"), id);
}

std::string knownHostsText(const Deployment& d) {
  if (d.SSHHostKey.empty() || d.PublicIP.empty()) return "";
  return fmt::format("{0} {1}\n[{0}]:8443 {1}\n", d.PublicIP, d.SSHHostKey);
}

void writeKnownHosts(const Deployment& d) {
  if (d.SSHHostKey.empty()) return;
  std::string dir = joinPath(StateDir(), "known_hosts");
  try {
    makeDirs(dir, privateDir);
  } catch (const Error& e) {
    throw wrapf(e, "create {}: ", dir);
  }
  checkDeploymentID(d.ID);
  replaceFile(joinPath(dir, d.ID), knownHostsText(d), privateFile);
}

void removeKnownHosts(const std::string& id) {
  std::string path = knownHostsPath(id);
  try {
    removeFileIfExists(path);
  } catch (const Error& e) {
    throw wrapf(e, "remove {}: ", path);
  }
}

std::vector<std::string> pinnedHostOptions(const std::string& id) {
  std::string path = knownHostsPath(id);
  // ssh reads a list of files there, split at spaces, unless quoted.
  if (path.find_first_of(" \t") != std::string::npos) path = '"' + path + '"';
  return {"-o", "UserKnownHostsFile=" + path, "-o", "StrictHostKeyChecking=yes"};
}

std::string pinnedHostArguments(const Deployment& d) {
  if (d.SSHHostKey.empty()) return "";
  std::string out;
  for (const std::string& option : pinnedHostOptions(d.ID)) {
    out += ' ';
    out += shellQuote(option);
  }
  return out;
}

}  // namespace vorn
