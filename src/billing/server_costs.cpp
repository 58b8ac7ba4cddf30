#include "billing/server_costs.h"

#include <map>
#include <sstream>

#include <fmt/format.h>

#include "artifacts/state.h"
#include "base/byte_size.h"
#include "base/cells.h"
#include "base/tabwriter.h"
#include "base/terminal_text.h"
#include "base/timestamp.h"

namespace vorn {

namespace {

// "2.50": GB to two decimals, cut rather than rounded up.
std::string gigabytes(std::uint64_t bytes) {
  std::uint64_t hundredths = bytes / (bytesPerGB / 100);
  return fmt::format("{}.{:02}", hundredths / 100, hundredths % 100);
}

// "12.34" as a JSON number: exact cents, no binary fraction.
JsonValue dollarsJson(std::optional<Money> amount) {
  if (!amount) return {};
  std::string text = amount->format();
  return JsonValue::raw(text.substr(1));
}

JsonValue utcJson(WallClock time) {
  Timestamp stamp = Timestamp::fromSystem(std::chrono::floor<std::chrono::seconds>(time));
  return formatRFC3339(stamp);
}

JsonValue textOrNull(const std::string& text) {
  return text.empty() ? JsonValue() : JsonValue(text);
}

// What the total line and the document's total say.
struct Total {
  std::int64_t hours = 0;
  std::uint64_t outBytes = 0;
  std::optional<Money> usd;
  bool complete = true;
};

Total totalOf(const CostReport& report) {
  Total total;
  std::vector<BillLine> priced;
  for (const ServerCost& server : report.servers) {
    total.hours += server.usage.hours();
    total.outBytes += server.usage.outBytes.value_or(0);
    total.complete = total.complete && server.usage.complete() && server.prices;
    if (server.prices) priced.push_back({server.usage, *server.prices});
  }
  if (!priced.empty()) total.usd = billTotal(priced);
  return total;
}

std::string usdCell(std::optional<Money> usd, bool complete) {
  if (!usd) return "-";
  return usd->format() + (complete ? "" : "+");
}

std::string outCell(const ServerCost& server) {
  std::string out = server.usage.outBytes ? gigabytes(*server.usage.outBytes) : "-";
  if (server.maxTrafficBytes) out += fmt::format("/{}", formatByteSize(*server.maxTrafficBytes));
  return out;
}

}  // namespace

std::optional<Money> ServerCost::usd() const {
  if (!prices) return std::nullopt;
  return runningCost(usage, *prices) + transferCost(usage, *prices);
}

std::vector<std::string> CostReport::warnings() const {
  std::vector<std::string> lines;
  if (priceUnknown) lines.push_back("price unknown: " + *priceUnknown);
  if (diskUnknown) lines.push_back("disk sizes unknown: " + *diskUnknown);
  if (outUnknown) {
    lines.push_back(fmt::format("data out unknown for {} {}: {}", outUnknownCount,
                                outUnknownCount == 1 ? "server" : "servers", *outUnknown));
  }
  return lines;
}

void addRegionCosts(const Context& ctx, const AWS& session,
                    const std::vector<ManagedInstance>& instances, CostReport& report) {
  // Each failure below is a gap in the figures, not in the command.
  auto note = [&](std::optional<std::string>& slot, const Error& e) {
    ctx.throwIfDone();
    if (!slot) slot = e.message();
  };
  std::optional<std::map<std::string, std::int64_t>> disks;
  if (!instances.empty()) {
    try {
      disks = session.ManagedVolumeGiB(ctx);
    } catch (const Error& e) {
      note(report.diskUnknown, e);
    }
  }
  std::map<std::string, PriceLookup> prices;
  for (const ManagedInstance& instance : instances) {
    ServerCost server{session.Region, instance,
                      usageSince(instance.State, instance.LaunchedAt, report.now)};
    if (disks) server.usage.diskGiB = (*disks)[instance.InstanceID];
    auto [lookup, fresh] = prices.try_emplace(instance.InstanceType);
    if (fresh) {
      lookup->second = currentPrices(ctx, session, session.Region, instance.InstanceType);
      if (!lookup->second.prices && !report.priceUnknown) {
        report.priceUnknown = lookup->second.unknownReason;
      }
    }
    server.prices = lookup->second.prices;
    WallClock from = report.now - std::chrono::seconds(server.usage.diskSeconds);
    try {
      server.usage.outBytes = session.NetworkOutBytes(ctx, instance.InstanceID, from, report.now);
    } catch (const Error& e) {
      note(report.outUnknown, e);
      ++report.outUnknownCount;
    }
    report.servers.push_back(std::move(server));
  }
}

void addCapsFromRecords(CostReport& report) {
  std::ostringstream ignored;
  std::map<std::string, std::int64_t> caps;
  for (const Deployment& record : ListDeployments(ignored)) {
    if (record.MaxTrafficBytes) caps[record.ID] = *record.MaxTrafficBytes;
  }
  for (ServerCost& server : report.servers) {
    auto cap = caps.find(server.instance.DeploymentID);
    if (cap != caps.end() && !server.instance.DeploymentID.empty()) {
      server.maxTrafficBytes = cap->second;
    }
  }
}

std::string costTable(const CostReport& report, bool withRegion) {
  std::ostringstream text;
  TabWriter table(text, 0, 2);
  std::string lead = withRegion ? "REGION\t" : "";
  table.write(lead + "ID\tTYPE\tSTATE\tHOURS\tOUT-GB\tUSD\n");
  for (const ServerCost& server : report.servers) {
    const ManagedInstance& instance = server.instance;
    table.write(fmt::format(
        "{}{}\t{}\t{}\t{}\t{}\t{}\n", withRegion ? terminalSafe(server.region) + "\t" : "",
        orDash(terminalSafe(instance.DeploymentID)), orDash(terminalSafe(instance.InstanceType)),
        terminalSafe(instance.State), server.usage.hours(), outCell(server),
        usdCell(server.usd(), server.usage.complete())));
  }
  Total total = totalOf(report);
  table.write(fmt::format("TOTAL\t{}\t\t{}\t{}\t{}\n", withRegion ? "\t" : "", total.hours,
                          gigabytes(total.outBytes), usdCell(total.usd, total.complete)));
  table.flush();
  return text.str();
}

std::string costBlock(const ServerCost& server) {
  std::string out =
      server.usage.outBytes ? gigabytes(*server.usage.outBytes) + " GB out" : "data out unknown";
  if (server.maxTrafficBytes) out += " of a " + formatByteSize(*server.maxTrafficBytes) + " cap";
  std::optional<Money> usd = server.usd();
  std::string dollars = usd ? usdCell(usd, server.usage.complete()) + " so far" : "price unknown";
  std::int64_t hours = server.usage.hours();
  return fmt::format("this month: {} {} running, {}, {}\n", hours, hours == 1 ? "hour" : "hours",
                     out, dollars);
}

void addCostFields(JsonValue& record, const ServerCost& server) {
  const MonthUsage& usage = server.usage;
  record.add("hours", usage.hours())
      .add("out_bytes",
           usage.outBytes ? JsonValue(static_cast<std::int64_t>(*usage.outBytes)) : JsonValue())
      .add("max_traffic_bytes",
           server.maxTrafficBytes ? JsonValue(*server.maxTrafficBytes) : JsonValue())
      .add("usd", dollarsJson(server.usd()))
      .add("usd_complete", usage.complete() && server.prices.has_value());
}

JsonValue costDocument(const CostReport& report) {
  JsonValue servers = JsonValue::array();
  for (const ServerCost& server : report.servers) {
    JsonValue entry = JsonValue::record();
    entry.add("region", server.region)
        .add("deployment_id", textOrNull(server.instance.DeploymentID))
        .add("instance_id", server.instance.InstanceID)
        .add("instance_type", textOrNull(server.instance.InstanceType))
        .add("state", server.instance.State)
        .add("launched_at",
             server.instance.LaunchedAt ? utcJson(*server.instance.LaunchedAt) : JsonValue());
    addCostFields(entry, server);
    servers.push(std::move(entry));
  }
  Total sum = totalOf(report);
  JsonValue total = JsonValue::record();
  total.add("hours", sum.hours)
      .add("out_bytes", static_cast<std::int64_t>(sum.outBytes))
      .add("usd", dollarsJson(sum.usd))
      .add("usd_complete", sum.complete);
  JsonValue document = JsonValue::record();
  document.add("month_start", utcJson(monthStart(report.now)))
      .add("free_out_bytes", freeOutBytesPerMonth)
      .add("servers", std::move(servers))
      .add("total", std::move(total));
  return document;
}

}  // namespace vorn
