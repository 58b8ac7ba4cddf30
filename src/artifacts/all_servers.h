// One sing-box client file for every server whose keys vorn holds,
// "sing-box-all.json": a client that imports it falls over by itself to
// another server when one address is blocked.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "artifacts/state.h"

namespace vorn {

inline constexpr std::string_view allServersFileName = "sing-box-all.json";

struct AllServers {
  std::vector<Deployment> included;  // each with an address and its secrets
  struct LeftOut {
    std::string id;
    std::string why;  // "no address yet", "no stored credentials"
  };
  std::vector<LeftOut> leftOut;
};

// The parameters of `server` among several, with its ServerTag
// "<id>-<region>".
ClientParams taggedParams(const Deployment& server);

// Sorts `records` into those the file can hold and the rest, keeping their order.
AllServers chooseAllServers(std::vector<Deployment> records);

// Writes the file for `servers` (at least one) into `dir`, or the state
// directory when `dir` is empty, as a new file of mode 0600 that replaces
// an earlier one vorn wrote. Returns its path. Throws "create <dir>: ...",
// "write <path>: ..." or, for anything at the path that is not a file vorn
// wrote (a symlink, a file of the user's own), "<path> is not a file vorn
// wrote; move it away or choose another directory".
std::string WriteAllServersFile(const std::vector<Deployment>& servers, const std::string& dir);

// After a launch, a new address or a teardown: rewrites the state
// directory's file from the records when it exists, or removes it when no
// server is left for it. Returns what it did ("rewrote <path> (N
// servers)", "removed <path> (no server left)"); nullopt when there is no
// file. Throws as WriteAllServersFile, and when the records cannot be read.
std::optional<std::string> RefreshAllServersFile();

}  // namespace vorn
