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
#include "cloud/distribution.h"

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
  // Set when a server has a CDN route.
  std::optional<CdnUsage> cdn;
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
    total.complete = total.complete && server.complete() && server.usd();
    if (const std::optional<CdnUsage>& cdn = server.usage.cdn) {
      if (!total.cdn) total.cdn = CdnUsage{0, 0};
      *total.cdn->outBytes += cdn->outBytes.value_or(0);
      total.cdn->requests += cdn->requests;
    }
    if (server.prices) priced.push_back({server.usage, *server.prices, server.cdnPrices});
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

// "10,000,000"
std::string thousands(std::uint64_t count) {
  std::string digits = std::to_string(count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// What CloudFront's free allowance took off the TOTAL.
std::string freeCdnLine(const Total& total) {
  if (!total.bill || total.bill->cdnWaivedUsd == Money()) return "";
  return fmt::format(
      "the TOTAL takes off {} for {} GB and {} requests through CloudFront: CloudFront charges "
      "nothing for the first {} GB and {} requests a month\n",
      total.bill->cdnWaivedUsd.format(), gigabytes(total.bill->cdnWaivedBytes),
      thousands(total.bill->cdnWaivedRequests), thousands(freeCdnOutBytesPerMonth / bytesPerGB),
      thousands(freeCdnRequestsPerMonth));
}

// One server's usage, with CloudWatch's running time before its last start,
// its data out and what its distribution served, and what could not be
// read of them.
struct Measured {
  MonthUsage usage;
  std::optional<std::string> runError;
  std::optional<std::string> outError;
  std::optional<std::string> cdnError;
};

// What the server's distribution served; the error when it cannot be read.
std::optional<std::string> measureCdn(const Context& ctx, const AWS& session,
                                      const std::string& distributionID, WallClock from,
                                      WallClock now, MonthUsage& usage) {
  usage.cdn = CdnUsage{};
  try {
    DistributionTraffic traffic = session.CloudFrontTraffic(ctx, distributionID, from, now);
    usage.cdn = CdnUsage{traffic.bytesDownloaded, traffic.requests};
  } catch (const Error& e) {
    ctx.throwIfDone();
    return e.message();
  }
  return std::nullopt;
}

Measured measure(const Context& ctx, const AWS& session, const ManagedInstance& instance,
                 std::optional<WallClock> createdAt, const std::string& distributionID,
                 WallClock now) {
  InstanceMonth month = monthOf(instance.State, instance.LaunchedAt,
                                instance.CreatedAt ? instance.CreatedAt : createdAt, now);
  Measured measured{month.usage, std::nullopt, std::nullopt, std::nullopt};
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
  if (!distributionID.empty()) {
    measured.cdnError = measureCdn(ctx, session, distributionID, month.from, now, measured.usage);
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

const Deployment* recordOf(const CostReport& report, const std::string& deploymentID) {
  for (const Deployment& record : report.records) {
    if (record.ID == deploymentID) return &record;
  }
  return nullptr;
}

// The distributions tagged as their own of the deployments without a local
// record, from one listing of the account's; or what that listing met,
// which each of those deployments meets.
struct TaggedDistributions {
  std::map<std::string, ManagedDistribution> byDeployment;
  std::optional<Error> failure;
};

TaggedDistributions findTagged(const Context& ctx, const AWS& session, const CostReport& report,
                               const std::vector<ManagedInstance>& instances) {
  std::set<std::string> unrecorded;
  for (const ManagedInstance& instance : instances) {
    if (!instance.DeploymentID.empty() && !recordOf(report, instance.DeploymentID)) {
      unrecorded.insert(instance.DeploymentID);
    }
  }
  TaggedDistributions tagged;
  if (unrecorded.empty()) return tagged;
  try {
    tagged.byDeployment = Distributions(session).FindAll(ctx, unrecorded);
  } catch (const Error& e) {
    ctx.throwIfDone();
    tagged.failure = e;
  }
  return tagged;
}

// The distribution of the deployment's CDN route: the one its record names
// (none when the record has no CDN route, or one not made yet), else, for a
// deployment without a local record, the one tagged as its own; "" for
// none. Throws what the look-up met.
std::string distributionOf(const CostReport& report, const TaggedDistributions& tagged,
                           const std::string& deploymentID) {
  if (deploymentID.empty()) return "";
  if (const Deployment* record = recordOf(report, deploymentID)) {
    return record->Cdn ? record->Cdn->DistributionID : "";
  }
  if (tagged.failure) throw *tagged.failure;
  auto found = tagged.byDeployment.find(deploymentID);
  return found != tagged.byDeployment.end() ? found->second.ID : "";
}

// Measures one server, its failures noted in `report`, and what its
// distribution is found by a failure of its own.
Measured measureNoted(const Context& ctx, const AWS& session, const ManagedInstance& instance,
                      const TaggedDistributions& tagged, CostReport& report) {
  std::string distributionID;
  std::optional<std::string> findError;
  try {
    distributionID = distributionOf(report, tagged, instance.DeploymentID);
  } catch (const Error& e) {
    ctx.throwIfDone();
    findError = e.message();
  }
  Measured measured = measure(ctx, session, instance, recordCreation(report, instance.InstanceID),
                              distributionID, report.now);
  if (findError) measured.cdnError = findError;
  note(report.cdnUnknown, report.cdnUnknownCount, measured.cdnError);
  return measured;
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

// Empty for a server without a CDN route, a dash when unknown.
std::string cdnCell(const std::optional<CdnUsage>& cdn) {
  if (!cdn) return "";
  return cdn->outBytes ? gigabytes(*cdn->outBytes) : "-";
}

// CloudFront's prices for a server with a CDN route, looked up once.
std::optional<CdnPrices> cdnPricesFor(const Context& ctx, const AWS& session,
                                      const MonthUsage& usage, CostReport& report) {
  if (!usage.cdn) return std::nullopt;
  if (!report.cdnPrices) {
    report.cdnPrices = currentCdnPrices(ctx, session);
    if (!report.cdnPrices->prices && !report.priceUnknown) {
      report.priceUnknown = "CloudFront: " + report.cdnPrices->unknownReason;
    }
  }
  return report.cdnPrices->prices;
}

JsonValue countJson(std::optional<std::uint64_t> count) {
  return count ? JsonValue(static_cast<std::int64_t>(*count)) : JsonValue();
}

}  // namespace

std::optional<Money> ServerCost::usd() const {
  if (!prices) return std::nullopt;
  try {
    Money cost = runningCost(usage, *prices) + transferCost(usage, *prices);
    if (usage.cdn && cdnPrices) cost += cdnCost(*usage.cdn, *cdnPrices);
    return cost;
  } catch (const Error&) {
    // An amount too large to hold is no amount.
    return std::nullopt;
  }
}

bool ServerCost::complete() const { return usage.complete() && (!usage.cdn || cdnPrices); }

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
  counted("CloudFront traffic", cdnUnknown, cdnUnknownCount);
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
  TaggedDistributions tagged = findTagged(ctx, session, report, instances);
  for (const ManagedInstance& instance : instances) {
    Measured measured = measureNoted(ctx, session, instance, tagged, report);
    note(report.runUnknown, report.runUnknownCount, measured.runError);
    note(report.outUnknown, report.outUnknownCount, measured.outError);
    ServerCost server{session.Region, instance, measured.usage};
    if (disks) server.usage.diskGiB = (*disks)[instance.InstanceID];
    server.prices = prices.of(instance.InstanceType, report);
    server.cdnPrices = cdnPricesFor(ctx, session, server.usage, report);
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
  TaggedDistributions tagged = findTagged(ctx, session, report, ended);
  for (const ManagedInstance& instance : ended) {
    Measured measured = measureNoted(ctx, session, instance, tagged, report);
    // Without CloudWatch, whether it ran this month at all is unknown.
    if (std::optional<std::string> error =
            measured.runError ? measured.runError : measured.outError) {
      if (!report.endedUnknown) report.endedUnknown = error;
      continue;
    }
    if (measured.usage.runSeconds == 0 && measured.usage.outBytes == 0u) continue;
    ServerCost server{session.Region, instance, measured.usage};
    server.prices = prices.of(instance.InstanceType, report);
    server.cdnPrices = cdnPricesFor(ctx, session, server.usage, report);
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
  Total total = totalOf(report);
  // The column only where a server has a CDN route.
  auto cdnColumn = [&](const std::string& cell) { return total.cdn ? cell + "\t" : ""; };
  std::string lead = withRegion ? "REGION\t" : "";
  table.write(lead + "ID\tTYPE\tSTATE\tHOURS\tOUT-GB\t" + cdnColumn("CDN-GB") + "USD\n");
  for (const ServerCost& server : report.servers) {
    const ManagedInstance& instance = server.instance;
    table.write(fmt::format(
        "{}{}\t{}\t{}\t{}\t{}\t{}{}\n", withRegion ? terminalSafe(server.region) + "\t" : "",
        orDash(terminalSafe(instance.DeploymentID)), orDash(terminalSafe(instance.InstanceType)),
        terminalSafe(instance.State), hoursCell(server.usage.hours(), server.usage.runKnown),
        outCell(server), cdnColumn(cdnCell(server.usage.cdn)),
        usdCell(server.usd(), server.complete())));
  }
  table.write(fmt::format("TOTAL\t{}\t\t{}\t{}\t{}{}\n", withRegion ? "\t" : "",
                          hoursCell(total.hours, total.runKnown), gigabytes(total.outBytes),
                          cdnColumn(cdnCell(total.cdn)), usdCell(totalUsd(total), total.complete)));
  table.flush();
  std::string viaCdn =
      total.cdn ? "OUT-GB counts what went to CloudFront too, which EC2 does not charge; "
                  "CloudFront charges for CDN-GB\n"
                : "";
  return text.str() + viaCdn + freeOutLine(total) + freeCdnLine(total);
}

std::string costBlock(const ServerCost& server) {
  std::string out =
      server.usage.outBytes ? gigabytes(*server.usage.outBytes) + " GB out" : "data out unknown";
  if (server.maxTrafficBytes) out += " of a " + formatByteSize(*server.maxTrafficBytes) + " cap";
  if (const std::optional<CdnUsage>& cdn = server.usage.cdn) {
    out += cdn->outBytes ? ", " + gigabytes(*cdn->outBytes) + " GB via CloudFront"
                         : ", CloudFront traffic unknown";
  }
  std::optional<Money> usd = server.usd();
  std::string dollars = usd ? usdCell(usd, server.complete()) + " so far" : "price unknown";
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
      .add("usd_complete", server.complete() && server.usd().has_value());
  if (usage.cdn) {
    record.add("cdn_out_bytes", countJson(usage.cdn->outBytes))
        .add("cdn_requests", usage.cdn->outBytes ? countJson(usage.cdn->requests) : JsonValue());
  }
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
  total.add("hours", sum.hours).add("out_bytes", static_cast<std::int64_t>(sum.outBytes));
  if (sum.cdn) {
    total.add("cdn_out_bytes", countJson(sum.cdn->outBytes))
        .add("cdn_requests", countJson(sum.cdn->requests));
  }
  total.add("usd", dollarsJson(totalUsd(sum))).add("usd_complete", sum.complete);
  JsonValue document = JsonValue::record();
  document.add("month_start", utcJson(monthStart(report.now)))
      .add("free_out_bytes", freeOutBytesPerMonth);
  if (sum.cdn) {
    document.add("free_cdn_out_bytes", freeCdnOutBytesPerMonth)
        .add("free_cdn_requests", freeCdnRequestsPerMonth);
  }
  document.add("servers", std::move(servers)).add("total", std::move(total));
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
