// The per-deployment known-hosts file: the record's pinned host key under
// the server's current address, so that every ssh that vorn runs or prints
// checks the box strictly and never trusts a first answer.
#pragma once

#include <string>
#include <vector>

#include "artifacts/state.h"

namespace vorn {

// The state directory's "known_hosts/<id>"; creates nothing.
std::string knownHostsPath(const std::string& id);

// The file's lines: the key under the address for port 22 and as
// "[address]:8443" for the fallback listener; empty without both.
std::string knownHostsText(const Deployment& d);

// Writes the file (0600, in one step) for a record with a pinned key.
// Throws Error.
void writeKnownHosts(const Deployment& d);

// Removes the file; one that is not there counts as removed.
void removeKnownHosts(const std::string& id);

// The options that make ssh check the host against the file and nothing
// else: "-o UserKnownHostsFile=<file> -o StrictHostKeyChecking=yes".
std::vector<std::string> pinnedHostOptions(const std::string& id);

// The same, each shell-quoted with a space before it, for a printed
// command; empty for a record without a pinned key.
std::string pinnedHostArguments(const Deployment& d);

}  // namespace vorn
