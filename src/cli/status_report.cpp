#include "cli/status_report.h"

#include <array>

#include <fmt/format.h>

#include "base/quote.h"
#include "base/shell_quote.h"
#include "launch/probe.h"
#include "launch/tcp_connect.h"

namespace vorn {

namespace {

constexpr std::chrono::seconds connectTimeout{5};
constexpr std::chrono::seconds realityTimeout{8};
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

std::string logsLine(const Deployment& record) {
  return fmt::format("    vorn logs {}\n", record.ID);
}

std::string sshLine(const Deployment& record) {
  if (record.KeyPath.empty()) return "";
  return fmt::format("    ssh -i {} ubuntu@{} 'sudo tail -50 {}'\n", shellQuote(record.KeyPath),
                     shellQuote(record.PublicIP), provisioningLog);
}

}  // namespace

ListenerProbes::ListenerProbes(const Context& ctx, const std::string& ip, const std::string& sni)
    // The connects deliberately do not follow the run's context: an
    // interrupt does not cut them short.
    : connects_(Context().withCancel()), handshake_(ctx.withCancel()) {
  for (const PlainCheck& check : plainChecks) {
    running_.push_back(std::async(std::launch::async, plainProbe, connects_, ip, check));
  }
  running_.push_back(std::async(std::launch::async, realityProbe, handshake_, ip, sni));
}

ListenerProbes::~ListenerProbes() {
  connects_.cancel();
  handshake_.cancel();
}

std::vector<ProbeResult> ListenerProbes::results() {
  std::vector<ProbeResult> results;
  for (auto& probe : running_) results.push_back(probe.get());
  results.push_back({.protocol = "udp", .port = 443, .label = "Hysteria2", .probed = false});
  return results;
}

std::string probeLines(const std::vector<ProbeResult>& results) {
  std::string lines;
  for (const ProbeResult& r : results) {
    std::string outcome = !r.probed
                              ? "not probed (Hysteria2 does not answer unauthenticated packets)"
                          : !r.open       ? r.detail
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
