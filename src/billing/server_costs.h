// The month so far of vorn's servers, as `vorn cost`, `vorn status` and the
// interface's cost view show it: one line per instance and a total, with
// what could not be read said once, never failing over it.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

  // The month so far at the full rate for data out; nullopt without prices.
  std::optional<Money> usd() const;
};

struct CostReport {
  WallClock now;
  std::vector<ServerCost> servers;
  // The first failure of each kind; the figures it leaves out are marked.
  std::optional<std::string> priceUnknown;
  std::optional<std::string> diskUnknown;
  std::optional<std::string> outUnknown;
  int outUnknownCount = 0;

  // Each kind of failure once, for stderr: "price unknown: ...",
  // "data out unknown for 2 servers: ...".
  std::vector<std::string> warnings() const;
};

// Adds the servers of one region to `report`: one DescribeVolumes call, the
// prices of each instance type (the cache or the Price List), and one
// GetMetricStatistics per instance, as of report.now. Throws only when
// `ctx` ends.
void addRegionCosts(const Context& ctx, const AWS& session,
                    const std::vector<ManagedInstance>& instances, CostReport& report);

// Sets each server's cap from the local records, which are read without a
// word: a record that cannot be read only leaves its cap unshown.
void addCapsFromRecords(CostReport& report);

// The table: ID TYPE STATE HOURS OUT-GB USD (REGION first when
// `withRegion`), a TOTAL line after more than one server. A dash for what
// is unknown; a "+" after an amount that leaves out something that could
// not be read. Cloud text is made terminal-safe.
std::string costTable(const CostReport& report, bool withRegion);

// The line `vorn status` ends with for its one server.
std::string costBlock(const ServerCost& server);

// `vorn cost --json`: "month_start", "free_out_bytes", "servers" and "total".
JsonValue costDocument(const CostReport& report);

// The fields one server adds to `vorn status --json`.
void addCostFields(JsonValue& record, const ServerCost& server);

}  // namespace vorn
