#include "artifacts/state.h"

#include <algorithm>

#include <fmt/format.h>

#include "artifacts/known_hosts.h"
#include "artifacts/record_json.h"
#include "artifacts/subscription.h"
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

// Reads the record of `id` at `path`, which is deploymentPath(id); nullopt
// when there is no such file.
std::optional<Deployment> loadRecord(const std::string& id, const std::string& path) {
  std::optional<std::string> content;
  try {
    content = readFileIfExists(path, recordSizeLimit);
  } catch (const Error& e) {
    throw wrapf(e, "read {}: ", path);
  }
  if (!content) return std::nullopt;
  Deployment record;
  try {
    record = decodeDeployment(*content);
  } catch (const Error& e) {
    throw wrapf(e, "parse {}: ", path);
  }
  // A copied or hand-edited file must not make a command act on (or
  // delete) another deployment's resources or record.
  if (record.ID != id) {
    throw errorf("{} holds deployment {}, not {}", path, goQuote(record.ID), goQuote(id));
  }
  return record;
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
  // The record is the source of truth; the ssh file follows every change
  // of its address.
  writeKnownHosts(*this);
}

ClientParams Deployment::Params() const {
  requireSecrets(*this);
  ClientParams p{PublicIP, SNI, Secrets, HopPorts};
  if (Cdn && Secrets->Cdn) p.CdnDomain = Cdn->Domain;
  if (!Secrets->XHTTPPath.empty()) p.XHTTPPort = XHTTPPort;
  if (Fingerprint.empty()) return p;
  // The name goes into links, files and the terminal: only a known one.
  try {
    checkFingerprint(Fingerprint);
  } catch (const Error& e) {
    throw Error(
        fmt::format("deployment {} has an unknown fingerprint {}: ", ID, goQuote(Fingerprint)), e);
  }
  p.Fingerprint = Fingerprint;
  return p;
}

UserDataOptions Deployment::ServerOptions() const {
  UserDataOptions options{.expiresAt = ExpiresAt ? formatRFC3339(*ExpiresAt) : "",
                          .hopPorts = HopPorts,
                          .maxTrafficBytes = MaxTrafficBytes,
                          .fingerprint = Fingerprint};
  if (Secrets && Secrets->Cdn) {
    ClientParams p = Params();
    options.cdn = CdnUserData{.secrets = *Secrets->Cdn,
                              .subscriptionTemplate = subscriptionTemplate(p, profileTitle(ID)),
                              .singBoxProfileTemplate = singBoxProfileTemplate(p)};
  }
  if (XHTTPPort && Secrets && !Secrets->XHTTPPath.empty()) {
    options.xhttp = XHTTPUserData{.port = *XHTTPPort, .path = Secrets->XHTTPPath};
  }
  if (!SSHHostKey.empty() && Secrets) options.sshHostKey = Secrets->SSHHostPrivateKey;
  return options;
}

void requireSecrets(const Deployment& d) {
  if (!d.Secrets) throw errorf("deployment {} has no stored credentials", d.ID);
  if (auto missing = missingSecret(*d.Secrets)) {
    throw errorf("deployment {} has incomplete stored credentials (no {})", d.ID, *missing);
  }
}

std::string StateDirPath() {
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
  return dir;
}

std::string StateDir() {
  std::string dir = StateDirPath();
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

bool StateDirExists() {
  std::string home = homeDir();
  return isDirectory(joinPath(home, ".vorn")) || isDirectory(joinPath(home, ".quillbox"));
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

std::optional<Deployment> LoadDeploymentIfExists(const std::string& id) {
  return loadRecord(id, deploymentPath(id));
}

Deployment LoadDeployment(const std::string& id) {
  std::optional<Deployment> record = LoadDeploymentIfExists(id);
  if (!record) throw errorf("no local record for deployment {}", goQuote(id));
  return *std::move(record);
}

std::vector<Deployment> ListDeployments(std::ostream& warnings) {
  return ListDeploymentsIn(StateDir(), warnings);
}

std::vector<Deployment> ListDeploymentsIn(const std::string& dir, std::ostream& warnings) {
  std::vector<DirEntry> entries;
  try {
    entries = readDirectory(dir);
  } catch (const Error& e) {
    throw wrapf(e, "read {}: ", dir);
  }
  std::vector<Deployment> records;
  for (const auto& entry : entries) {
    // The client files written beside the records are no records.
    if (entry.isDirectory || !endsWith(entry.name, ".json") ||
        entry.name.starts_with("sing-box-")) {
      continue;
    }
    // The directory is known; asking StateDir again for each record would
    // triple the system calls of a listing.
    try {
      std::optional<Deployment> record =
          loadRecord(entry.name.substr(0, entry.name.size() - 5), joinPath(dir, entry.name));
      if (record) records.push_back(*std::move(record));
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

void DeleteDeployment(const std::string& id) {
  std::string path = deploymentPath(id);
  try {
    removeFileIfExists(path);
  } catch (const Error& e) {
    throw wrapf(e, "remove {}: ", path);
  }
  removeKnownHosts(id);
}

}  // namespace vorn
