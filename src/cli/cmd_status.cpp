#include <iostream>
#include <optional>
#include <string>

#include <fmt/ostream.h>

#include "artifacts/sheet.h"
#include "artifacts/state.h"
#include "base/flags.h"
#include "base/json_writer.h"
#include "base/terminal_text.h"
#include "billing/server_costs.h"
#include "cli/cdn_status.h"
#include "cli/commands.h"
#include "cli/served_record.h"
#include "cli/status_report.h"
#include "cloud/session.h"
#include "launch/provision_report.h"
#include "launch/server_state.h"

namespace vorn {

namespace {

// The server as the cloud sees it; nullopt, after a warning, when the cloud
// cannot be asked: the probes still tell what answers.
std::optional<ServerState> askCloud(const Context& ctx, const Deployment& record) {
  try {
    return LookUpServer(ctx, NewAWS(ctx, record.Region, Auth{}), record.ID);
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) throw;
    fmt::print(std::cerr, "warning: could not ask the cloud about the server: {}\n", e.message());
    return std::nullopt;
  }
}

// The instance's expiry tag is what the server itself was given; a record
// whose instance the cloud cannot be asked about falls back on its own copy.
std::optional<Timestamp> expiry(const Deployment& record,
                                const std::optional<ServerState>& server) {
  if (!record.ExpiresAt) return std::nullopt;  // launched without a TTL
  if (!server) return record.ExpiresAt;
  return server->instance ? parseRFC3339(server->instance->ExpiresAt) : std::nullopt;
}

// The month so far of the server's instance, each figure that cannot be
// read a warning; nullopt when the cloud gave no instance.
std::optional<ServerCost> monthCost(const Context& ctx, const Deployment& record,
                                    const std::optional<ServerState>& server) {
  if (!server || !server->instance) return std::nullopt;
  CostReport report;
  report.now = std::chrono::system_clock::now();
  report.records = {record};
  addRegionCosts(ctx, NewAWS(ctx, record.Region, Auth{}), {*server->instance}, report);
  for (const std::string& warning : report.warnings()) {
    fmt::print(std::cerr, "warning: {}\n", terminalSafe(warning));
  }
  ServerCost cost = report.servers.front();
  cost.maxTrafficBytes = record.MaxTrafficBytes;
  return cost;
}

// For a server that its traffic cap powered off, what the suggested reip
// would meet: the meter stops it again, since the month's bytes stay
// counted. "" when the console tells of no cap reached, or cannot be read.
std::string capReachedNote(const Context& ctx, const Deployment& record,
                           const ServerState& server) {
  const std::optional<ManagedInstance>& instance = server.instance;
  if (!record.MaxTrafficBytes || !instance || isTerminating(*instance)) return "";
  try {
    std::vector<std::string> lines =
        cleanConsole(NewAWS(ctx, record.Region, Auth{}).ConsoleOutput(ctx, instance->InstanceID));
    if (!trafficCapReached(lines)) return "";
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) throw;
    return "";
  }
  return ", but its traffic cap was reached this month and stops it again until the month ends";
}

JsonValue costJSON(const std::optional<ServerCost>& cost) {
  if (!cost) return {};
  JsonValue month = JsonValue::record();
  addCostFields(month, *cost);
  return month;
}

JsonValue orNull(const std::string& text) { return text.empty() ? JsonValue() : JsonValue(text); }

JsonValue provisioningJSON(const ProvisionReport& report) {
  using State = ProvisionReport::State;
  bool counted = report.state == State::Step || report.state == State::Failed;
  const char* state = report.state == State::Ready    ? "ready"
                      : report.state == State::Step   ? "step"
                      : report.state == State::Failed ? "failed"
                                                      : "none";
  return JsonValue::record()
      .add("state", state)
      .add("step", counted ? JsonValue(report.step) : JsonValue())
      .add("steps", counted ? JsonValue(report.steps) : JsonValue())
      .add("marker", orNull(report.marker));
}

JsonValue coverSiteJSON(const CoverSiteReport& report) {
  return JsonValue::record().add("domain", report.domain).add("reached", report.reached);
}

JsonValue probeJSON(const ProbeResult& r) {
  bool presents = r.open && r.port == 443 && r.protocol == std::string_view("tcp");
  return JsonValue::record()
      .add("protocol", r.protocol)
      .add("port", r.port)
      .add("name", r.label)
      .add("open", r.probed ? JsonValue(r.open) : JsonValue())
      .add("error", r.probed && !r.open ? JsonValue(r.detail) : JsonValue())
      .add("certificate_name", presents ? JsonValue(r.detail) : JsonValue());
}

void printJSON(const Deployment& record, const std::optional<ServerState>& server,
               const std::vector<ProbeResult>& probes, const std::optional<ServerCost>& cost,
               JsonValue cdn) {
  const ManagedInstance* instance = server && server->instance ? &*server->instance : nullptr;
  JsonValue list = JsonValue::array();
  for (const ProbeResult& probe : probes) list.push(probeJSON(probe));
  std::optional<Timestamp> expires = expiry(record, server);
  JsonValue document =
      JsonValue::record()
          .add("deployment_id", record.ID)
          .add("region", record.Region)
          .add("public_ip", record.PublicIP)
          .add("instance_id", orNull(instance ? instance->InstanceID : record.InstanceID))
          .add("state", instance ? JsonValue(instance->State) : JsonValue())
          .add("provisioning", server && server->provisioning
                                   ? provisioningJSON(*server->provisioning)
                                   : JsonValue())
          .add("cover_site",
               server && server->coverSite ? coverSiteJSON(*server->coverSite) : JsonValue())
          .add("cdn", std::move(cdn))
          .add("probes", std::move(list))
          .add("expires_at", expires ? JsonValue(formatRFC3339(*expires)) : JsonValue())
          .add("this_month", costJSON(cost));
  std::cout << marshalIndent(document) << "\n" << std::flush;
}

void printText(const Deployment& record, const std::optional<ServerState>& server,
               const std::vector<ProbeResult>& probes, const std::optional<ServerCost>& cost,
               const std::string& cdn) {
  std::cout << probeLines(probes) << cdn;
  if (server && server->coverSite) std::cout << "\n  " << server->coverSite->text() << "\n";
  std::cout << provisioningHint(record, server ? server->provisioning : std::nullopt);
  if (std::optional<Timestamp> expires = expiry(record, server)) {
    std::cout << "\n" << expiryText(*expires, Timestamp::now()) << "\n";
  }
  if (cost) std::cout << "\n" << costBlock(*cost);
  std::cout << std::flush;
}

}  // namespace

void cmdStatus(const Context& ctx, const Args& args) {
  bool json = false;
  FlagSet set("status", std::cerr);
  set.add("json", &json, "print the status as JSON");
  std::vector<std::string> positional = set.parseAroundOperand(args);
  if (positional.size() != 1) throw Error("usage: vorn status <deployment-id>");
  Deployment record = LoadServedDeployment(ctx, positional.front());
  // The cloud is asked, and the month read, while the listeners are probed,
  // which costs no wait.
  ListenerProbes probes(ctx, record.PublicIP, record.SNI, record.HopPorts, record.XHTTPPort);
  std::optional<CdnStatus> cdn;
  if (record.Cdn) cdn.emplace(ctx, record);
  std::optional<ServerState> server = askCloud(ctx, record);
  std::optional<DistributionState> distribution;
  if (cdn) distribution = cdn->distribution();
  auto cdnDocument = [&] { return cdn ? cdnJSON(record, *distribution) : JsonValue(); };
  if (server && server->down()) {
    if (json) printJSON(record, server, {}, std::nullopt, cdnDocument());
    throw Error(downReason(*server, record.ID, record.Region, Timestamp::now()) +
                capReachedNote(ctx, record, *server));
  }
  if (!json) {
    std::cout << fmt::format("deployment {}  {}  ({})\n\n", record.ID,
                             terminalSafe(record.PublicIP), terminalSafe(record.Region))
              << std::flush;
  }
  std::optional<ServerCost> cost = monthCost(ctx, record, server);
  std::vector<ProbeResult> results = probes.results();
  std::vector<ProbeResult> throughCdn = cdn ? cdn->probes() : std::vector<ProbeResult>{};
  if (json) {
    results.insert(results.end(), throughCdn.begin(), throughCdn.end());
    printJSON(record, server, results, cost, cdnDocument());
  } else {
    printText(record, server, results, cost,
              cdn ? cdnLines(record, *distribution, throughCdn) : "");
  }
}

}  // namespace vorn
