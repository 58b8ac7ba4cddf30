#include "billing/server_costs.h"

#include <map>
#include <set>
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
  std::optional<BillTotal> bill;
  bool runKnown = true;
  bool complete = true;
};

Total totalOf(const CostReport& report) {
  Total total;
  total.complete = report.failedRegions.empty() && !report.endedUnknown;
  std::vector<BillLine> priced;
  for (const ServerCost& server : report.servers) {
    total.hours += server.usage.hours();
    total.outBytes += server.usage.outBytes.value_or(0);
    total.runKnown = total.runKnown && server.usage.runKnown;
    total.complete = total.complete && server.usage.complete() && server.usd();
    if (server.prices) priced.push_back({server.usage, *server.prices});
  }
  try {
    if (!priced.empty()) total.bill = billTotal(priced);
  } catch (const Error&) {
    // A sum too large to hold is no sum.
  }
  return total;
}

std::optional<Money> totalUsd(const Total& total) {
  if (!total.bill) return std::nullopt;
  return total.bill->usd;
}

std::string usdCell(std::optional<Money> usd, bool complete) {
  if (!usd) return "-";
  return usd->format() + (complete ? "" : "+");
}

std::string hoursCell(std::int64_t hours, bool known) {
  return fmt::format("{}{}", hours, known ? "" : "+");
}

// Why the TOTAL is less than the sum of the column above it.
std::string freeOutLine(const Total& total) {
  if (!total.bill || total.bill->waivedUsd == Money()) return "";
  return fmt::format(
      "the TOTAL takes off {} for {} GB out: AWS charges nothing for the first {} "
      "GB out a month\n",
      total.bill->waivedUsd.format(), gigabytes(total.bill->waivedBytes),
      freeOutBytesPerMonth / bytesPerGB);
}

// One server's usage, with CloudWatch's running time before its last start
// and its data out, and what could not be read of them.
struct Measured {
  MonthUsage usage;
  std::optional<std::string> runError;
  std::optional<std::string> outError;
};

Measured measure(const Context& ctx, const AWS& session, const ManagedInstance& instance,
                 std::optional<WallClock> createdAt, WallClock now) {
  InstanceMonth month = monthOf(instance.State, instance.LaunchedAt,
                                instance.CreatedAt ? instance.CreatedAt : createdAt, now);
  Measured measured{month.usage, std::nullopt, std::nullopt};
  try {
    measured.usage.runSeconds +=
        session.RunningSeconds(ctx, instance.InstanceID, month.unseenFrom, month.unseenTo);
  } catch (const Error& e) {
    ctx.throwIfDone();
    measured.runError = e.message();
    measured.usage.runKnown = false;
  }
  try {
    measured.usage.outBytes = session.NetworkOutBytes(ctx, instance.InstanceID, month.from, now);
  } catch (const Error& e) {
    ctx.throwIfDone();
    measured.outError = e.message();
  }
  return measured;
}

// Each failure kind's first message and count.
void note(std::optional<std::string>& slot, int& count, const std::optional<std::string>& error) {
  if (!error) return;
  if (!slot) slot = error;
  ++count;
}

std::optional<WallClock> recordCreation(const CostReport& report, const std::string& instanceID) {
  for (const Deployment& record : report.records) {
    if (record.InstanceID == instanceID) return record.CreatedAt.toSystem();
  }
  return std::nullopt;
}

// The prices of each instance type of one region, looked up once.
class RegionPrices {
 public:
  RegionPrices(const Context& ctx, const AWS& session) : ctx_(ctx), session_(session) {}

  std::optional<Prices> of(const std::string& instanceType, CostReport& report) {
    auto [lookup, fresh] = prices_.try_emplace(instanceType);
    if (fresh) {
      lookup->second = currentPrices(ctx_, session_, session_.Region, instanceType);
      if (!lookup->second.prices && !report.priceUnknown) {
        report.priceUnknown = lookup->second.unknownReason;
      }
    }
    return lookup->second.prices;
  }

 private:
  const Context& ctx_;
  const AWS& session_;
  std::map<std::string, PriceLookup> prices_;
};

std::string outCell(const ServerCost& server) {
  std::string out = server.usage.outBytes ? gigabytes(*server.usage.outBytes) : "-";
  if (server.maxTrafficBytes) out += fmt::format("/{}", formatByteSize(*server.maxTrafficBytes));
  return out;
}

}  // namespace

std::optional<Money> ServerCost::usd() const {
  if (!prices) return std::nullopt;
  try {
    return runningCost(usage, *prices) + transferCost(usage, *prices);
  } catch (const Error&) {
    // An amount too large to hold is no amount.
    return std::nullopt;
  }
}

std::vector<std::string> CostReport::warnings() const {
  std::vector<std::string> lines;
  if (priceUnknown) lines.push_back("price unknown: " + *priceUnknown);
  if (diskUnknown) lines.push_back("disk sizes unknown: " + *diskUnknown);
  auto counted = [&](const char* what, const std::optional<std::string>& slot, int count) {
    if (!slot) return;
    lines.push_back(fmt::format("{} unknown for {} {}: {}", what, count,
                                count == 1 ? "server" : "servers", *slot));
  };
  counted("data out", outUnknown, outUnknownCount);
  counted("running time before the last start", runUnknown, runUnknownCount);
  if (endedUnknown) lines.push_back("servers ended this month unknown: " + *endedUnknown);
  return lines;
}

void readLocalRecords(CostReport& report) {
  std::ostringstream ignored;
  report.records = ListDeployments(ignored);
}

void addRegionCosts(const Context& ctx, const AWS& session,
                    const std::vector<ManagedInstance>& instances, CostReport& report) {
  std::optional<std::map<std::string, std::int64_t>> disks;
  if (!instances.empty()) {
    try {
      disks = session.ManagedVolumeGiB(ctx);
    } catch (const Error& e) {
      ctx.throwIfDone();
      if (!report.diskUnknown) report.diskUnknown = e.message();
    }
  }
  RegionPrices prices(ctx, session);
  for (const ManagedInstance& instance : instances) {
    Measured measured =
        measure(ctx, session, instance, recordCreation(report, instance.InstanceID), report.now);
    note(report.runUnknown, report.runUnknownCount, measured.runError);
    note(report.outUnknown, report.outUnknownCount, measured.outError);
    ServerCost server{session.Region, instance, measured.usage};
    if (disks) server.usage.diskGiB = (*disks)[instance.InstanceID];
    server.prices = prices.of(instance.InstanceType, report);
    report.servers.push_back(std::move(server));
  }
}

namespace {

// The instances the region's records name that are not among `seen`, as
// ended ones.
std::vector<ManagedInstance> recordedOnly(const CostReport& report, const std::string& region,
                                          const std::set<std::string>& seen) {
  std::vector<ManagedInstance> ended;
  for (const Deployment& record : report.records) {
    if (record.Region != region || record.InstanceID.empty() || seen.count(record.InstanceID)) {
      continue;
    }
    ended.push_back({.DeploymentID = record.ID,
                     .InstanceID = record.InstanceID,
                     .State = "terminated",
                     .InstanceType = record.InstanceType,
                     .CreatedAt = record.CreatedAt.toSystem()});
  }
  return ended;
}

}  // namespace

void addEndedCosts(const Context& ctx, const AWS& session,
                   const std::vector<ManagedInstance>& listed, CostReport& report) {
  std::vector<ManagedInstance> ended;
  try {
    ended = session.ListManagedTerminated(ctx);
  } catch (const Error& e) {
    ctx.throwIfDone();
    if (!report.endedUnknown) report.endedUnknown = e.message();
  }
  std::set<std::string> seen;
  for (const ManagedInstance& instance : listed) seen.insert(instance.InstanceID);
  for (const ManagedInstance& instance : ended) seen.insert(instance.InstanceID);
  for (ManagedInstance& instance : recordedOnly(report, session.Region, seen)) {
    ended.push_back(std::move(instance));
  }
  RegionPrices prices(ctx, session);
  for (const ManagedInstance& instance : ended) {
    Measured measured =
        measure(ctx, session, instance, recordCreation(report, instance.InstanceID), report.now);
    // Without CloudWatch, whether it ran this month at all is unknown.
    if (std::optional<std::string> error =
            measured.runError ? measured.runError : measured.outError) {
      if (!report.endedUnknown) report.endedUnknown = error;
      continue;
    }
    if (measured.usage.runSeconds == 0 && measured.usage.outBytes == 0u) continue;
    ServerCost server{session.Region, instance, measured.usage};
    server.prices = prices.of(instance.InstanceType, report);
    report.servers.push_back(std::move(server));
  }
}

void addCapsFromRecords(CostReport& report) {
  std::map<std::string, std::int64_t> caps;
  for (const Deployment& record : report.records) {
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
        terminalSafe(instance.State), hoursCell(server.usage.hours(), server.usage.runKnown),
        outCell(server), usdCell(server.usd(), server.usage.complete())));
  }
  Total total = totalOf(report);
  table.write(fmt::format("TOTAL\t{}\t\t{}\t{}\t{}\n", withRegion ? "\t" : "",
                          hoursCell(total.hours, total.runKnown), gigabytes(total.outBytes),
                          usdCell(totalUsd(total), total.complete)));
  table.flush();
  return text.str() + freeOutLine(total);
}

std::string costBlock(const ServerCost& server) {
  std::string out =
      server.usage.outBytes ? gigabytes(*server.usage.outBytes) + " GB out" : "data out unknown";
  if (server.maxTrafficBytes) out += " of a " + formatByteSize(*server.maxTrafficBytes) + " cap";
  std::optional<Money> usd = server.usd();
  std::string dollars = usd ? usdCell(usd, server.usage.complete()) + " so far" : "price unknown";
  std::int64_t hours = server.usage.hours();
  bool one = hours == 1 && server.usage.runKnown;
  return fmt::format("this month: {} {} running, {}, {}\n", hoursCell(hours, server.usage.runKnown),
                     one ? "hour" : "hours", out, dollars);
}

void addCostFields(JsonValue& record, const ServerCost& server) {
  const MonthUsage& usage = server.usage;
  record.add("hours", usage.hours())
      .add("out_bytes",
           usage.outBytes ? JsonValue(static_cast<std::int64_t>(*usage.outBytes)) : JsonValue())
      .add("max_traffic_bytes",
           server.maxTrafficBytes ? JsonValue(*server.maxTrafficBytes) : JsonValue())
      .add("usd", dollarsJson(server.usd()))
      .add("usd_complete", usage.complete() && server.usd().has_value());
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
      .add("usd", dollarsJson(totalUsd(sum)))
      .add("usd_complete", sum.complete);
  JsonValue document = JsonValue::record();
  document.add("month_start", utcJson(monthStart(report.now)))
      .add("free_out_bytes", freeOutBytesPerMonth)
      .add("servers", std::move(servers))
      .add("total", std::move(total));
  if (!report.failedRegions.empty()) {
    JsonValue failed = JsonValue::array();
    for (const FailedRegion& region : report.failedRegions) {
      failed.push(JsonValue::record().add("region", region.region).add("error", region.error));
    }
    document.add("failed_regions", std::move(failed));
  }
  return document;
}

}  // namespace vorn
