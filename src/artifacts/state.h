// The local record of each launched deployment: one JSON file per
// deployment in a private state directory. After launch the record is the
// only copy of the deployment's credentials, so it is replaced atomically and
// flushed to disk.
#pragma once

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/cdn_route.h"
#include "artifacts/links.h"
#include "base/json_reader.h"
#include "base/port_range.h"
#include "base/timestamp.h"
#include "payload/secrets.h"
#include "payload/userdata.h"

namespace vorn {

struct Deployment {
  std::string ID;
  std::string Region;
  std::string InstanceType;
  std::string InstanceID;
  std::string SecurityGroupID;
  std::string KeyName;  // empty when no key pair is attached
  std::string KeyPath;  // empty unless the launch wrote the key file
  bool KeyOwned = false;
  std::string PublicIP;  // empty until the instance runs
  // The address a new-address run is leaving, saved before it stops the
  // instance; empty when no such run is under way or cut short.
  std::string LeavingIP;
  std::string SNI;
  // The uTLS fingerprint of the clients; empty for the default (chrome).
  std::string Fingerprint;
  // "ssh-ed25519 AAAA...": the host key the box serves, whose private half
  // the secrets hold; empty for a server whose host key is not pinned.
  std::string SSHHostKey;
  Timestamp CreatedAt;  // UTC
  // When the server powers itself off (UTC, whole seconds); nullopt for a
  // server that lives until it is taken down.
  std::optional<Timestamp> ExpiresAt;
  // The UDP ports the server forwards to Hysteria's 443 for clients that
  // hop; nullopt when it listens on 443 alone.
  std::optional<PortRange> HopPorts;
  // The month's outbound bytes at which the server powers itself off;
  // nullopt for a server without a cap.
  std::optional<std::int64_t> MaxTrafficBytes;
  // The TCP port of the XHTTP inbound; nullopt for a server without one.
  std::optional<int> XHTTPPort;
  // The CDN route of a server launched with --cdn; nullopt for one without.
  std::optional<CdnRoute> Cdn;
  // Null when the file held none.
  std::shared_ptr<const vorn::Secrets> Secrets;
  // Members of the file this version does not know, at the top and among
  // the secrets: a newer version may have written them, so they are
  // written back where they stood.
  std::vector<JsonRecordReader::Unknown> UnknownMembers;
  std::vector<JsonRecordReader::Unknown> UnknownSecretMembers;

  // Writes the record to its file, replacing any previous one in one step.
  // Throws Error: StateDir's errors, "encode deployment: ...",
  // replaceFile's errors ("write <path>.tmp: ...", "rename into <path>: ...").
  void Save() const;

  // The parameters every client artifact is rendered from, sharing this
  // record's secrets. Throws requireSecrets' error when there are none, and
  // "deployment <id> has an unknown fingerprint %q: want one of ..." for a
  // fingerprint no client accepts.
  ClientParams Params() const;

  // What the server is told beyond the proxy stack: its expiry, port range,
  // traffic cap, the fingerprint of the client files it writes, and with a
  // CDN route its secrets and subscription. Throws Params' errors then.
  UserDataOptions ServerOptions() const;
};

// Throws "deployment <id> has no stored credentials" when the record holds
// no secrets, which the sheet, the links and the client file all need, and
// "deployment <id> has incomplete stored credentials (no <member>)" when
// one of them is empty.
void requireSecrets(const Deployment& d);

// "~/.vorn", or an earlier installation's "~/.quillbox" while "~/.vorn" does
// not exist; created if needed and set to mode 0700 on every call. Throws
// "state directory <dir> is owned by another user" rather than touch a
// directory (say, a symlinked shared one) that is not the user's.
std::string StateDir();

// The directory StateDir would use; creates and changes nothing.
std::string StateDirPath();

// Whether the state directory StateDir would use exists; creates nothing.
bool StateDirExists();

// IDs name files and also arrive from cloud tags and record contents; one
// that is not a plain file name part throws "invalid deployment ID %q".
void checkDeploymentID(const std::string& id);

// The record's path: the state directory joined with "<id>.json".
std::string deploymentPath(const std::string& id);

// Throws "no local record for deployment %q" when there is no file,
// "read <path>: ..." or "parse <path>: ..." for a bad one, and
// "<path> holds deployment %q, not %q" when the file's name and the ID in
// it disagree.
Deployment LoadDeployment(const std::string& id);
// The same, but nullopt when there is no file.
std::optional<Deployment> LoadDeploymentIfExists(const std::string& id);

// Every readable record, newest first. A file that cannot be read or parsed
// (including one that is not a regular file or is over the size cap) is
// skipped with "warning: skipping <name>: <error>" on `warnings`.
std::vector<Deployment> ListDeployments(std::ostream& warnings = std::cerr);

// ListDeployments of the records in `dir`, which is left as it is.
std::vector<Deployment> ListDeploymentsIn(const std::string& dir, std::ostream& warnings);

// Removes the record; one that is already gone counts as removed.
void DeleteDeployment(const std::string& id);

}  // namespace vorn
