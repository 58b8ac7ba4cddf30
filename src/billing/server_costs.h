// The month so far of vorn's servers, as `vorn cost`, `vorn status` and the
// interface's cost view show it: one line per instance and a total, with
// what could not be read said once, never failing over it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "artifacts/state.h"
#include "base/context.h"
#include "base/json_writer.h"
#include "billing/month_usage.h"
#include "cloud/session.h"

namespace vorn {

struct ServerCost {
  std::string region;
  ManagedInstance instance;
  MonthUsage usage;
  std::optional<Prices> prices{};  // nullopt: unknown
  // The monthly cap on data out the server enforces, from its local record;
  // nullopt without one.
  std::optional<std::int64_t> maxTrafficBytes{};
  // CloudFront's, for a server with a CDN route; nullopt: unknown.
  std::optional<CdnPrices> cdnPrices{};

  // The month so far at the full rate for data out, CloudFront's too;
  // nullopt without prices.
  std::optional<Money> usd() const;
  // Everything usd() is made of known.
  bool complete() const;
};

// A region whose servers could not be listed.
struct FailedRegion {
  std::string region;
  std::string error;
};

struct CostReport {
  WallClock now;
  std::vector<ServerCost> servers;
  // The local records: their creation times, caps and the instances they
  // name (see readLocalRecords).
  std::vector<Deployment> records;
  // Regions left out: the total does not hold their servers.
  std::vector<FailedRegion> failedRegions;
  // The first failure of each kind; the figures it leaves out are marked.
  std::optional<std::string> priceUnknown;
  // CloudFront's prices, looked up for the first server with a CDN route.
  std::optional<CdnPriceLookup> cdnPrices;
  std::optional<std::string> cdnUnknown;
  int cdnUnknownCount = 0;
  std::optional<std::string> diskUnknown;
  std::optional<std::string> outUnknown;
  int outUnknownCount = 0;
  std::optional<std::string> runUnknown;
  int runUnknownCount = 0;
  // Servers ended this month that could not be looked for.
  std::optional<std::string> endedUnknown;

  // Each kind of failure once, for stderr: "price unknown: ...",
  // "data out unknown for 2 servers: ...".
  std::vector<std::string> warnings() const;
};

// Reads the local records into report.records, without a word: a record
// that cannot be read only leaves out what it would tell.
void readLocalRecords(CostReport& report);

// Adds the servers of one region to `report`: one DescribeVolumes call, the
// prices of each instance type (the cache or the Price List), and per
// instance one GetMetricStatistics of its data out since the later of the
// month's start and its creation (its CreatedAt tag, else its record's),
// and one of its CPU samples for the running time before its last start
// that EC2 does not tell, as of report.now. A server with a CDN route (its
// record names its distribution; without a record, the distribution tagged
// with its deployment) adds the distribution's BytesDownloaded and Requests
// over the same span, and CloudFront's prices once. Throws only when `ctx`
// ends.
void addRegionCosts(const Context& ctx, const AWS& session,
                    const std::vector<ManagedInstance>& instances, CostReport& report);

// Adds the region's servers that ended this month, beside the `listed`
// ones: those EC2 still shows terminated (about an hour), and those a local
// record of the region names that EC2 no longer lists, when CloudWatch
// shows that they ran or sent data this month. Their disks, gone with
// them, are unknown. Throws only when `ctx` ends.
void addEndedCosts(const Context& ctx, const AWS& session,
                   const std::vector<ManagedInstance>& listed, CostReport& report);

// Sets each server's cap from report.records.
void addCapsFromRecords(CostReport& report);

// The table: ID TYPE STATE HOURS OUT-GB USD (REGION first when
// `withRegion`; CDN-GB after OUT-GB when a server has a CDN route, with a
// line under the table saying what EC2 does not charge), a TOTAL line, and
// when the free 100 GB (or CloudFront's free allowance) took something off
// the total a line under it saying how much. A dash for what is unknown; a
// "+" after an amount or hours that leave out something that could not be
// read. Cloud text is made terminal-safe.
std::string costTable(const CostReport& report, bool withRegion);

// The line `vorn status` ends with for its one server.
std::string costBlock(const ServerCost& server);

// `vorn cost --json`: "month_start", "free_out_bytes", "servers" and
// "total", and "failed_regions" when a region could not be listed; with a
// CDN route, "free_cdn_out_bytes", "free_cdn_requests", and "cdn_out_bytes"
// and "cdn_requests" in the total.
JsonValue costDocument(const CostReport& report);

// The fields one server adds to `vorn status --json`; "cdn_out_bytes" and
// "cdn_requests" (null when unknown) for a server with a CDN route.
void addCostFields(JsonValue& record, const ServerCost& server);

}  // namespace vorn
