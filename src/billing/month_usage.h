// What a server has used and cost in the current UTC month so far, from
// its running time, its disk and its data out, in exact amounts. AWS bills
// an instance, its public IPv4 address and its disk by the second, and data
// out by the byte; a GB here is 10^9 bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_size.h"
#include "billing/money.h"
#include "billing/prices.h"

namespace vorn {

using WallClock = std::chrono::system_clock::time_point;

// A month as AWS's own calculator and its GB-month prices count it.
inline constexpr std::int64_t hoursPerMonth = 730;
// Data out to the internet that AWS does not charge, per account and month.
inline constexpr std::int64_t freeOutBytesPerMonth = 100 * bytesPerGB;

// 00:00:00 UTC on the first day of the month `now` lies in.
WallClock monthStart(WallClock now);

// One server's month so far.
struct MonthUsage {
  // Seconds the instance ran this month: from its launch (its last start)
  // or the month's start, whichever is later; 0 unless it runs now.
  std::int64_t runSeconds = 0;
  // Seconds its disk existed this month, counted from the same moment,
  // stopped or not.
  std::int64_t diskSeconds = 0;
  // nullopt when the volumes could not be read.
  std::optional<std::int64_t> diskGiB;
  // nullopt when the metrics could not be read.
  std::optional<std::uint64_t> outBytes;

  // The whole hours run, as the table shows them.
  std::int64_t hours() const { return runSeconds / 3600; }
  // Both the disk and the data out known: the amount is the whole bill.
  bool complete() const { return diskGiB.has_value() && outBytes.has_value(); }
};

// The usage of an instance in `state` ("running", "stopped", ...) launched
// at `launchedAt` (nullopt when the cloud gave no time: counted from the
// month's start), as of `now`; the disk and data out are left unknown.
MonthUsage usageSince(const std::string& state, std::optional<WallClock> launchedAt, WallClock now);

// What the instance, its address and its disk cost; what is unknown counts
// nothing.
Money runningCost(const MonthUsage& usage, const Prices& prices);
// The data out at the full rate, without the free allowance.
Money transferCost(const MonthUsage& usage, const Prices& prices);

// One priced server of a bill.
struct BillLine {
  MonthUsage usage;
  Prices prices;
};

// The sum of the lines, with the account's free 100 GB of data out taken
// off once: from the lines with the lowest price per GB first, so that the
// sum is never less than AWS will charge for these servers.
Money billTotal(const std::vector<BillLine>& lines);

}  // namespace vorn
