// The credentials sheet, the operator's hand-out for one deployment, and the
// two artifact files written from a record.
#pragma once

#include <string>

#include "artifacts/links.h"
#include "artifacts/state.h"

namespace vorn {

// "expires <RFC 3339> (in 5h30m)", to the minute; "(passed)" once `now`
// is past it.
std::string expiryText(const Timestamp& expiresAt, const Timestamp& now);

// The sheet: links, how to connect, raw parameters and SSH lines. The
// address and credentials come from `p`, the rest from `d`.
std::string CredentialsText(const ClientParams& p, const Deployment& d);

struct ArtifactPaths {
  std::string credPath;     // "proxy-credentials-<id>.txt"
  std::string singboxPath;  // "sing-box-<id>.json"
};

// Where the two files of deployment `id` go in `dir`.
ArtifactPaths artifactPaths(const std::string& dir, const std::string& id);

// Writes the sheet and the client configuration, each as a new file of mode
// 0600 that replaces any earlier one (see replaceFile), into
// `outDir` (created with mode 0700 if missing) or the state directory when
// `outDir` is empty. Throws requireSecrets' error before touching anything
// when the record holds no secrets; "create <dir>: ..." and
// "write <path>: ..." otherwise. A sheet already written stays on failure.
ArtifactPaths WriteArtifacts(const Deployment& d, const std::string& outDir);

// Creates `outDir` as WriteArtifacts would and checks that files can be
// made there, so that a launch can refuse a directory before it costs
// anything. Throws "create <dir>: ..." or "create a file in <dir>: ...".
void CheckArtifactDir(const std::string& outDir);

}  // namespace vorn
