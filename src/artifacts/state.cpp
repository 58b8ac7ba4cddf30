#include "artifacts/state.h"

#include <algorithm>

#include <fmt/format.h>

#include "artifacts/record_json.h"
#include "base/error.h"
#include "base/files.h"
#include "base/quote.h"
#include "base/terminal_text.h"

namespace vorn {

namespace {

constexpr mode_t privateDir = 0700;
constexpr mode_t privateFile = 0600;
// Records are a few kilobytes; the cap keeps a hostile file from filling memory.
constexpr std::size_t recordSizeLimit = mebibyte;

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Reads the record of `id` at `path`, which is deploymentPath(id).
Deployment loadRecord(const std::string& id, const std::string& path) {
  std::optional<std::string> content;
  try {
    content = readFileIfExists(path, recordSizeLimit);
  } catch (const Error& e) {
    throw wrapf(e, "read {}: ", path);
  }
  if (!content) throw errorf("no local record for deployment {}", goQuote(id));
  try {
    return decodeDeployment(*content);
  } catch (const Error& e) {
    throw wrapf(e, "parse {}: ", path);
  }
}

}  // namespace

void Deployment::Save() const {
  std::string path = deploymentPath(ID);
  std::string encoded;
  try {
    encoded = encodeDeployment(*this);
  } catch (const Error& e) {
    throw wrapf(e, "encode deployment: ");
  }
  replaceFile(path, encoded, privateFile);
}

ClientParams Deployment::Params() const {
  requireSecrets(*this);
  return {PublicIP, SNI, Secrets};
}

void requireSecrets(const Deployment& d) {
  if (!d.Secrets) throw errorf("deployment {} has no stored credentials", d.ID);
}

std::string StateDir() {
  std::string home;
  try {
    home = homeDir();
  } catch (const Error& e) {
    throw wrapf(e, "locate home directory: ");
  }
  std::string dir = joinPath(home, ".vorn");
  if (pathMissing(dir)) {
    std::string earlier = joinPath(home, ".quillbox");
    if (isDirectory(earlier)) dir = earlier;
  }
  try {
    makeDirs(dir, privateDir);
  } catch (const Error& e) {
    throw wrapf(e, "create {}: ", dir);
  }
  bool own;
  try {
    own = restrictOwnDirectory(dir, privateDir);
  } catch (const Error& e) {
    throw wrapf(e, "chmod {}: ", dir);
  }
  if (!own) throw errorf("state directory {} is owned by another user", dir);
  return dir;
}

void checkDeploymentID(const std::string& id) {
  if (id.find('/') != std::string::npos || id.find('\0') != std::string::npos) {
    throw errorf("invalid deployment ID {}", goQuote(id));
  }
}

std::string deploymentPath(const std::string& id) {
  checkDeploymentID(id);
  return joinPath(StateDir(), id + ".json");
}

Deployment LoadDeployment(const std::string& id) { return loadRecord(id, deploymentPath(id)); }

std::vector<Deployment> ListDeployments(std::ostream& warnings) {
  std::string dir = StateDir();
  std::vector<DirEntry> entries;
  try {
    entries = readDirectory(dir);
  } catch (const Error& e) {
    throw wrapf(e, "read {}: ", dir);
  }
  std::vector<Deployment> records;
  for (const auto& entry : entries) {
    if (entry.isDirectory || !endsWith(entry.name, ".json")) continue;
    // The directory is known; asking StateDir again for each record would
    // triple the system calls of a listing.
    try {
      records.push_back(
          loadRecord(entry.name.substr(0, entry.name.size() - 5), joinPath(dir, entry.name)));
    } catch (const Error& e) {
      warnings << fmt::format("warning: skipping {}: {}\n", terminalSafe(entry.name),
                              terminalSafe(e.message()));
    }
  }
  std::stable_sort(records.begin(), records.end(), [](const Deployment& a, const Deployment& b) {
    return a.CreatedAt.instant() > b.CreatedAt.instant();
  });
  return records;
}

std::set<std::string> LocalDeploymentIDs(std::ostream& warnings) {
  std::set<std::string> ids;
  try {
    for (const Deployment& record : ListDeployments(warnings)) ids.insert(record.ID);
  } catch (const Error&) {
  }
  return ids;
}

void DeleteDeployment(const std::string& id) {
  std::string path = deploymentPath(id);
  try {
    removeFileIfExists(path);
  } catch (const Error& e) {
    throw wrapf(e, "remove {}: ", path);
  }
}

}  // namespace vorn
