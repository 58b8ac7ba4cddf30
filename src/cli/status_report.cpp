#include "cli/status_report.h"
#include "artifacts/known_hosts.h"

#include <poll.h>
#include <sys/socket.h>
#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/shell_quote.h"
#include "launch/probe.h"
#include "launch/tcp_connect.h"

namespace vorn {

namespace {

constexpr std::chrono::seconds connectTimeout{5};
constexpr std::chrono::seconds realityTimeout{8};
constexpr std::chrono::seconds refusalWait{3};
constexpr const char* refused = "refused (nothing listens)";
constexpr const char* provisioningLog = "/var/log/vorn-provision.log";

struct PlainCheck {
  int port;
  const char* label;
};
constexpr std::array<PlainCheck, 3> plainChecks{{
    {22, "SSH"},
    {80, "nginx redirect"},
    {8443, "SSH fallback"},
}};

ProbeResult plainProbe(const Context& ctx, const std::string& ip, const PlainCheck& check) {
  ProbeResult result{.protocol = "tcp", .port = check.port, .label = check.label};
  try {
    connectTCP(ctx, ip, check.port, connectTimeout);
    result.open = true;
  } catch (const Error&) {
    result.detail = "unreachable";
  }
  return result;
}

ProbeResult realityProbe(const Context& ctx, const std::string& ip, const std::string& sni) {
  ProbeResult result{.protocol = "tcp", .port = 443, .label = "VLESS/REALITY"};
  try {
    result.detail = probeREALITY(ctx, ip, sni, realityTimeout);
    result.open = true;
  } catch (const Error& e) {
    result.detail = e.message();
  }
  return result;
}

// Hysteria answers no stranger, so a datagram tells only a port that
// refuses it (the host says nothing listens there) from one that takes it
// in silence, as Hysteria does, or a firewall that drops it.
ProbeResult hysteriaProbe(const Context& ctx, const std::string& ip, int port, const char* label) {
  ProbeResult result{.protocol = "udp", .port = port, .label = label};
  try {
    Socket socket = connectUDP(ip, port);
    auto deadline = Context::Clock::now() + refusalWait;
    char datagram[32] = {};  // no protocol's first packet: nothing to answer
    if (::send(socket.fd(), datagram, sizeof datagram, 0) < 0) throw Error(std::strerror(errno));
    waitReady(ctx, socket.fd(), POLLIN, deadline);
    if (::recv(socket.fd(), datagram, sizeof datagram, 0) < 0 && errno == ECONNREFUSED) {
      result.detail = refused;
      return result;
    }
    result.open = true;
  } catch (const Error& e) {
    // Silence until the deadline is the answer of an open port.
    result.open = e.message() == "i/o timeout";
    if (!result.open) result.detail = e.message();
  }
  return result;
}

std::string logsLine(const Deployment& record) {
  return fmt::format("    vorn logs {}\n", record.ID);
}

std::string sshLine(const Deployment& record) {
  if (record.KeyPath.empty()) return "";
  return fmt::format("    ssh{} -i {} ubuntu@{} 'sudo tail -50 {}'\n", pinnedHostArguments(record),
                     shellQuote(record.KeyPath), shellQuote(record.PublicIP), provisioningLog);
}

}  // namespace

ListenerProbes::ListenerProbes(const Context& ctx, const std::string& ip, const std::string& sni,
                               const std::optional<PortRange>& hopPorts,
                               std::optional<int> xhttpPort)
    // The connects deliberately do not follow the run's context: an
    // interrupt does not cut them short.
    : connects_(Context().withCancel()), handshake_(ctx.withCancel()), hopping_(hopPorts) {
  for (const PlainCheck& check : plainChecks) {
    running_.push_back(std::async(std::launch::async, plainProbe, connects_, ip, check));
  }
  running_.push_back(std::async(std::launch::async, realityProbe, handshake_, ip, sni));
  if (xhttpPort) {
    running_.push_back(std::async(std::launch::async, plainProbe, connects_, ip,
                                  PlainCheck{*xhttpPort, "VLESS/XHTTP"}));
  }
  if (hopPorts) {
    running_.push_back(
        std::async(std::launch::async, hysteriaProbe, handshake_, ip, 443, "Hysteria2"));
    running_.push_back(std::async(std::launch::async, hysteriaProbe, handshake_, ip, hopPorts->low,
                                  "Hysteria2 hop"));
  }
}

ListenerProbes::~ListenerProbes() {
  connects_.cancel();
  handshake_.cancel();
}

std::vector<ProbeResult> ListenerProbes::results() {
  std::vector<ProbeResult> results;
  for (auto& probe : running_) results.push_back(probe.get());
  if (!hopping_) {
    results.push_back({.protocol = "udp", .port = 443, .label = "Hysteria2", .probed = false});
  }
  return results;
}

std::string probeLines(const std::vector<ProbeResult>& results) {
  std::string lines;
  for (const ProbeResult& r : results) {
    std::string outcome =
        !r.probed ? "not probed (Hysteria2 does not answer unauthenticated packets)"
        : !r.open || r.protocol == std::string_view("https") ? r.detail
        : r.protocol == std::string_view("udp")
            ? "not refused (Hysteria2 answers no stranger: open, or dropped on the way)"
        : r.port == 443 ? "open, presenting " + goQuote(r.detail)
                        : "open";
    lines += fmt::format("  {}/{:<5} {:<16} {}\n", r.protocol, r.port, r.label, outcome);
  }
  return lines;
}

std::string provisioningHint(const Deployment& record,
                             const std::optional<ProvisionReport>& report) {
  using State = ProvisionReport::State;
  if (!report || report->state == State::Ready) {
    if (record.KeyPath.empty()) {
      return "\n  If a port is unreachable minutes after launch, read the server's console:\n" +
             logsLine(record);
    }
    return "\n  If a port is unreachable minutes after launch, read the provisioning log:\n" +
           sshLine(record);
  }
  std::string hint = "\n  " + report->summary() + "\n";
  if (report->state == State::Failed) {
    return hint + "  The server could not install the proxy; read why with:\n" + logsLine(record) +
           sshLine(record);
  }
  return hint + "  The server is still installing; follow it with:\n" + logsLine(record);
}

}  // namespace vorn
