// ~/.vorn, read and left as it is: its owner, its mode, and records that
// do not load.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <fmt/format.h>

#include "artifacts/state.h"
#include "base/shell_quote.h"
#include "base/terminal_text.h"
#include "doctor/checks.h"

namespace vorn {

namespace {

constexpr const char* stateName = "local state";

// The warnings ListDeploymentsIn wrote, one a line.
std::vector<std::string> warningLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

CheckResult unreadableRecords(const std::string& dir, std::vector<std::string> warnings) {
  CheckResult result = failed(
      stateName, fmt::format("{}: {} of its files do not load as records", dir, warnings.size()),
      fmt::format("move the files named here out of {}; vorn cannot use them", dir));
  result.notes = std::move(warnings);
  return result;
}

std::string unwritable(const std::string& dir, int error) {
  return fmt::format("{} is not writable ({}): up cannot save a server's keys there", dir,
                     std::strerror(error));
}

// Missing is fine while the first up can make it.
CheckResult notMadeYet(const std::string& path) {
  std::string dir = terminalSafe(path);
  std::string parent = std::filesystem::path(path).parent_path().string();
  if (::access(parent.c_str(), W_OK | X_OK) != 0) {
    return failed(stateName,
                  fmt::format("{} does not exist, and up cannot make it: {} is not writable ({})",
                              dir, terminalSafe(parent), std::strerror(errno)),
                  fmt::format("make it yourself: mkdir -m 700 {}", terminalSafe(shellQuote(path))));
  }
  return passed(stateName, fmt::format("{} does not exist yet; the first up makes it", dir));
}

}  // namespace

CheckResult checkLocalState() {
  std::string path;
  try {
    path = StateDirPath();
  } catch (const Error& e) {
    return failed(stateName, terminalSafe(e.message()), "set HOME to your home directory");
  }
  std::string dir = terminalSafe(path);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return notMadeYet(path);
    return failed(stateName, fmt::format("{}: {}", dir, std::strerror(errno)),
                  "make it readable to you");
  }
  std::string quoted = terminalSafe(shellQuote(path));
  if (!S_ISDIR(info.st_mode)) {
    return failed(
        stateName, fmt::format("{} is not a directory", dir),
        fmt::format("move it away (mv {0} {0}.old); the next up makes the directory", quoted));
  }
  if (info.st_uid != ::geteuid()) {
    return failed(stateName, fmt::format("{} belongs to another user (uid {})", dir, info.st_uid),
                  fmt::format("take it back: sudo chown -R \"$(id -u)\" {}", quoted));
  }
  unsigned mode = info.st_mode & 07777;
  if ((mode & 077) != 0) {
    return failed(stateName,
                  fmt::format("{} has mode {:04o}: others can read the servers' keys", dir, mode),
                  fmt::format("chmod 700 {}", quoted));
  }
  if (::access(path.c_str(), W_OK | X_OK) != 0) {
    return failed(stateName, unwritable(dir, errno), fmt::format("chmod 700 {}", quoted));
  }
  std::ostringstream warnings;
  std::vector<Deployment> records;
  try {
    records = ListDeploymentsIn(path, warnings);
  } catch (const Error& e) {
    return failed(stateName, terminalSafe(e.message()), "make the directory readable to you");
  }
  std::vector<std::string> unreadable = warningLines(warnings.str());
  if (!unreadable.empty()) return unreadableRecords(dir, std::move(unreadable));
  return passed(stateName, fmt::format("{}: mode {:04o}, {} {}", dir, mode, records.size(),
                                       records.size() == 1 ? "record" : "records"));
}

}  // namespace vorn
