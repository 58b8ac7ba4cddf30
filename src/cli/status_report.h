// What `vorn status` finds at a server: one line per listener, and where to
// look next.
#pragma once

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/state.h"
#include "base/context.h"
#include "base/port_range.h"
#include "launch/provision_report.h"

namespace vorn {

// One listener's answer.
struct ProbeResult {
  const char* protocol;  // "tcp", "udp", or "https" for a request through the CDN route
  int port;
  const char* label;   // "SSH", "VLESS/REALITY", ...
  bool probed = true;  // false for Hysteria2 without a hopping range
  bool open = false;
  // Why it is not open ("unreachable", "TLS handshake failed: ..."); for an
  // open REALITY listener, the common name of the certificate it presents;
  // for an https request, the status it answered ("200 OK").
  std::string detail{};
};

// The probes of the server at `ip`, started at once and run side by side,
// so a server that drops every packet costs the longest of them rather
// than their sum: SSH, nginx redirect and SSH fallback by plain TCP
// connects (5 s each, not cut short by an interrupt), VLESS/REALITY by a
// TLS handshake naming `sni` (8 s, ended by `ctx`), for a server with
// `xhttpPort` the XHTTP inbound by a plain TCP connect, and for a server with
// `hopPorts` Hysteria2 on 443 and on the range's first port by a datagram
// that only a closed port refuses (3 s, ended by `ctx`).
class ListenerProbes {
 public:
  ListenerProbes(const Context& ctx, const std::string& ip, const std::string& sni,
                 const std::optional<PortRange>& hopPorts = std::nullopt,
                 std::optional<int> xhttpPort = std::nullopt);
  // Abandons the probes still running; returns within about 100 ms.
  ~ListenerProbes();
  ListenerProbes(const ListenerProbes&) = delete;
  ListenerProbes& operator=(const ListenerProbes&) = delete;

  // Waits for every probe; the results in the order above, then, without
  // a hopping range, the Hysteria2 listener's, which is not probed. Call once.
  std::vector<ProbeResult> results();

 private:
  Context connects_;
  Context handshake_;
  std::optional<PortRange> hopping_;
  std::vector<std::future<ProbeResult>> running_;
};

// One line per result, as `vorn status` prints them.
std::string probeLines(const std::vector<ProbeResult>& results);

// What follows the probe lines: where to look when a port stays closed,
// by what the server's console reports (nullopt: it could not be read).
std::string provisioningHint(const Deployment& record,
                             const std::optional<ProvisionReport>& report);

}  // namespace vorn
