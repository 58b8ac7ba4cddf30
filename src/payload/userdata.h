// The instance user data: a small bash script that carries the provisioning
// script and every credential, gzipped and base64-encoded for RunInstances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/port_range.h"
#include "payload/secrets.h"

namespace vorn {

inline constexpr std::string_view scriptDelimiter = "VORN_EMBEDDED_SCRIPT_EOF";
// EC2's limit applies to the bytes it receives; we send them gzipped.
inline constexpr std::size_t maxUserDataBytes = 16384;
inline constexpr std::string_view provisionLogPath = "/var/log/vorn-provision.log";
inline constexpr std::string_view provisionedMarkerPath = "/var/lib/vorn-provisioned";

// What the box needs for a CDN route: the route's secrets and the
// subscription's two files, which it fills in with its address and domain.
struct CdnUserData {
  CdnSecrets secrets;
  std::string subscriptionTemplate;
  std::string singBoxProfileTemplate;
};

// The second VLESS + REALITY inbound, with Xray's XHTTP transport.
struct XHTTPUserData {
  int port = 0;
  // "/<random>".
  std::string path;
};

// What a server does beyond the proxy stack. Each member left empty adds
// nothing, so the user data stays as it was before the member existed.
struct UserDataOptions {
  // "2006-01-02T15:04:05Z": the server powers itself off at that moment.
  std::string expiresAt{};
  // UDP ports the server forwards to Hysteria's 443.
  std::optional<PortRange> hopPorts{};
  // The month's outbound bytes at which the server powers itself off.
  std::optional<std::int64_t> maxTrafficBytes{};
  // The uTLS fingerprint of the links and client file the server writes
  // for itself; empty for the default, chrome.
  std::string fingerprint{};
  std::optional<CdnUserData> cdn{};
  std::optional<XHTTPUserData> xhttp{};
  // The pinned SSH host key the box installs, an "OPENSSH PRIVATE KEY" PEM;
  // the box derives the public half.
  std::string sshHostKey{};
};

// Throws Error when a value could break out of its quoting or the result is
// over the size limit.
std::string BuildUserData(std::string_view sni, const Secrets& s,
                          const UserDataOptions& options = {});

// The provisioning script that user data with these options carries: the
// parts that every server runs and those its options switch on, trimmed.
std::string deployScript(const UserDataOptions& options);

// Base64 user data back to the rendered script. Throws Error.
std::string decodeUserData(std::string_view b64);

// BuildUserData with another provisioning script in place of the embedded one.
std::string buildUserDataWithScript(std::string_view script, std::string_view sni, const Secrets& s,
                                    const UserDataOptions& options = {});

// Throws Error when `gzippedBytes` is over maxUserDataBytes.
void checkUserDataSize(std::size_t gzippedBytes);

// The number of bytes base64 user data decodes to, or -1 when it does not decode.
long gzippedLen(std::string_view b64);

}  // namespace vorn
