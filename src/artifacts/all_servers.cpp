#include "artifacts/all_servers.h"

#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "artifacts/record_json.h"
#include "artifacts/singbox.h"
#include "base/error.h"
#include "base/files.h"

namespace vorn {

namespace {

// Every file SingBoxAllConfig writes holds its selector and urltest group
// exactly so; a sing-box file of the user's own has no reason to.
constexpr std::string_view ownSelector =
    "      \"type\": \"selector\",\n      \"tag\": \"proxy\",\n      \"outbounds\": [\n"
    "        \"auto\",";
constexpr std::string_view ownGroup = "      \"type\": \"urltest\",\n      \"tag\": \"auto\",\n";
// The file holds a few kilobytes per server.
constexpr std::size_t allServersSizeLimit = 4 * mebibyte;

// Throws unless `path` is missing or a regular file that vorn wrote.
void checkOurs(const std::string& path) {
  bool ours = false;
  if (!isSymlink(path)) {
    try {
      std::optional<std::string> content = readFileIfExists(path, allServersSizeLimit);
      ours = !content || (content->find(ownSelector) != std::string::npos &&
                          content->find(ownGroup) != std::string::npos);
    } catch (const Error&) {
      // Not a regular file, or too large to be ours.
    }
  }
  if (!ours) {
    throw errorf("{} is not a file vorn wrote; move it away or choose another directory", path);
  }
}

std::string allServersPath(const std::string& dir) {
  return joinPath(dir.empty() ? StateDir() : dir, allServersFileName);
}

}  // namespace

ClientParams taggedParams(const Deployment& server) {
  ClientParams p = server.Params();
  p.ServerTag = fmt::format("{}-{}", server.ID, server.Region);
  return p;
}

AllServers chooseAllServers(std::vector<Deployment> records) {
  AllServers chosen;
  for (Deployment& record : records) {
    if (record.PublicIP.empty()) {
      chosen.leftOut.push_back({record.ID, "no address yet"});
    } else if (!record.Secrets || missingSecret(*record.Secrets)) {
      chosen.leftOut.push_back({record.ID, "no stored credentials"});
    } else {
      chosen.included.push_back(std::move(record));
    }
  }
  return chosen;
}

std::string WriteAllServersFile(const std::vector<Deployment>& servers, const std::string& dir) {
  std::vector<ClientParams> params;
  for (const Deployment& server : servers) params.push_back(taggedParams(server));
  if (!dir.empty()) {
    try {
      makeDirs(dir, 0700);
    } catch (const Error& e) {
      throw wrapf(e, "create {}: ", dir);
    }
  }
  std::string path = allServersPath(dir);
  checkOurs(path);
  try {
    replaceFile(path, SingBoxAllConfig(params) + "\n", 0600);
  } catch (const Error& e) {
    throw wrapf(e, "write {}: ", path);
  }
  return path;
}

std::optional<std::string> RefreshAllServersFile() {
  std::string path = allServersPath("");
  if (!isSymlink(path) && pathMissing(path)) return std::nullopt;
  std::ostringstream skipped;  // an unreadable record is named by list and status
  AllServers chosen = chooseAllServers(ListDeployments(skipped));
  if (chosen.included.empty()) {
    checkOurs(path);
    removeFileIfExists(path);
    return fmt::format("removed {} (no server left)", path);
  }
  WriteAllServersFile(chosen.included, "");
  std::size_t count = chosen.included.size();
  return fmt::format("rewrote {} ({} server{})", path, count, count == 1 ? "" : "s");
}

}  // namespace vorn
