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
// What CloudFront does not charge per account and month: 1 TB of data out
// (1,024 GB, as its Price List's tiers count a TB) and ten million requests.
inline constexpr std::int64_t freeCdnOutBytesPerMonth = 1024 * bytesPerGB;
inline constexpr std::int64_t freeCdnRequestsPerMonth = 10'000'000;

// 00:00:00 UTC on the first day of the month `now` lies in.
WallClock monthStart(WallClock now);

// What went out through a server's CloudFront distribution this month.
struct CdnUsage {
  // BytesDownloaded: what CloudFront served the viewers; nullopt when the
  // metrics could not be read.
  std::optional<std::uint64_t> outBytes;
  std::uint64_t requests = 0;
};

// One server's month so far.
struct MonthUsage {
  // Seconds the instance ran this month, across its stops and starts.
  std::int64_t runSeconds = 0;
  // Seconds its disk existed this month: from its creation or the month's
  // start, whichever is later, stopped or not.
  std::int64_t diskSeconds = 0;
  // nullopt when the volumes could not be read, or are gone with the
  // instance.
  std::optional<std::int64_t> diskGiB;
  // nullopt when the metrics could not be read.
  std::optional<std::uint64_t> outBytes;
  // False when the running time before the last start could not be read:
  // runSeconds then counts the time since alone.
  bool runKnown = true;
  // Set for a server with a CDN route.
  std::optional<CdnUsage> cdn;

  // The whole hours run, as the table shows them.
  std::int64_t hours() const { return runSeconds / 3600; }
  // The disk, the data out (CloudFront's too) and the running time known:
  // the whole bill.
  bool complete() const {
    return diskGiB.has_value() && outBytes.has_value() && runKnown &&
           (!cdn || cdn->outBytes.has_value());
  }
  // The data out EC2 charges for: NetworkOut counts what the server sent
  // CloudFront too, which EC2 does not charge. With caching off, CloudFront
  // fetches every byte it serves, so that is about what it served, taken
  // off and never below zero.
  std::uint64_t chargedOutBytes() const;
};

// What EC2 tells of an instance this month.
struct InstanceMonth {
  // runSeconds counts the current run alone; the disk and data out are
  // left unknown.
  MonthUsage usage;
  // The later of the month's start and the instance's creation: where its
  // metrics are read from.
  WallClock from;
  // The span before the current run (all of it for an instance that does
  // not run now) whose running time EC2 does not tell; empty when there is
  // none.
  WallClock unseenFrom;
  WallClock unseenTo;
};

// The month of an instance in `state` ("running", "stopped", "terminated",
// ...) last started at `launchedAt` and created at `createdAt` (either
// nullopt when unknown: the creation is then taken as the last start, and
// an unknown start as the month's), as of `now`.
InstanceMonth monthOf(const std::string& state, std::optional<WallClock> launchedAt,
                      std::optional<WallClock> createdAt, WallClock now);

// What the instance, its address and its disk cost; what is unknown counts
// nothing.
Money runningCost(const MonthUsage& usage, const Prices& prices);
// The data out EC2 charges for (chargedOutBytes) at the full rate, without
// the free allowance.
Money transferCost(const MonthUsage& usage, const Prices& prices);
// What CloudFront charges for `usage` at the full rate, without its free
// allowance.
Money cdnCost(const CdnUsage& usage, const CdnPrices& prices);

// One priced server of a bill.
struct BillLine {
  MonthUsage usage;
  Prices prices;
  // Set when the server has a CDN route and CloudFront's prices are known.
  std::optional<CdnPrices> cdnPrices{};
};

// A bill's sum and what the free allowances took off it.
struct BillTotal {
  Money usd;
  Money waivedUsd;
  std::uint64_t waivedBytes = 0;
  Money cdnWaivedUsd;
  std::uint64_t cdnWaivedBytes = 0;
  std::uint64_t cdnWaivedRequests = 0;
};

// The sum of the lines, with the account's free 100 GB of data out taken
// off once: from the lines with the lowest price per GB first, so that the
// sum is never less than AWS will charge for these servers; and CloudFront's
// free 1 TB and ten million requests taken off once across the lines' CDN
// routes. Throws Money's Error for amounts too large to hold.
BillTotal billTotal(const std::vector<BillLine>& lines);

}  // namespace vorn
