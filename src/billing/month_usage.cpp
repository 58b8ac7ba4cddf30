#include "billing/month_usage.h"

#include <algorithm>
#include <limits>

namespace vorn {

namespace {

constexpr std::int64_t secondsPerHour = 3600;
constexpr std::int64_t secondsPerBilledMonth = hoursPerMonth * secondsPerHour;

bool running(const std::string& state) {
  return state == "pending" || state == "running" || state == "stopping" ||
         state == "shutting-down";
}

// How long after its creation stamp an instance may start without a stop
// in between.
constexpr std::chrono::minutes launchSlack{5};

std::int64_t secondsBetween(WallClock from, WallClock to) {
  return from >= to ? 0 : std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

// Money counts in signed 64 bits; no server sends 9 exabytes (or makes 9
// quintillion requests) a month.
std::int64_t billable(std::uint64_t count) {
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(count, std::numeric_limits<std::int64_t>::max()));
}

Money outCost(std::uint64_t bytes, Money perGB) { return perGB.times(billable(bytes), bytesPerGB); }

// `left` of an allowance taken off `count`: what it took.
std::uint64_t waive(std::uint64_t count, std::uint64_t& left) {
  std::uint64_t waived = std::min(count, left);
  left -= waived;
  return waived;
}

}  // namespace

WallClock monthStart(WallClock now) {
  auto day = std::chrono::floor<std::chrono::days>(now);
  std::chrono::year_month_day date{day};
  return std::chrono::sys_days(date.year() / date.month() / 1);
}

InstanceMonth monthOf(const std::string& state, std::optional<WallClock> launchedAt,
                      std::optional<WallClock> createdAt, WallClock now) {
  WallClock start = monthStart(now);
  WallClock lastStart = std::max(launchedAt.value_or(start), start);
  // A record stamped after EC2 launched the instance is no later creation.
  WallClock created =
      std::min(createdAt.value_or(lastStart), launchedAt.value_or(WallClock::max()));
  InstanceMonth month;
  month.from = std::min(std::max(created, start), now);
  month.usage.diskSeconds = secondsBetween(month.from, now);
  month.unseenFrom = month.from;
  month.unseenTo = now;
  if (running(state)) {
    lastStart = std::clamp(lastStart, month.from, now);
    month.usage.runSeconds = secondsBetween(lastStart, now);
    // vorn stamps the creation a moment before EC2 launches.
    month.unseenTo = lastStart - launchSlack <= month.from ? month.from : lastStart;
  }
  return month;
}

Money runningCost(const MonthUsage& usage, const Prices& prices) {
  Money cost = prices.instancePerHour.times(usage.runSeconds, secondsPerHour) +
               prices.ipv4PerHour.times(usage.runSeconds, secondsPerHour);
  if (usage.diskGiB) {
    cost +=
        prices.diskPerGBMonth.times(*usage.diskGiB).times(usage.diskSeconds, secondsPerBilledMonth);
  }
  return cost;
}

std::uint64_t MonthUsage::chargedOutBytes() const {
  std::uint64_t out = outBytes.value_or(0);
  std::uint64_t viaCdn = cdn ? cdn->outBytes.value_or(0) : 0;
  return out - std::min(out, viaCdn);
}

Money transferCost(const MonthUsage& usage, const Prices& prices) {
  return outCost(usage.chargedOutBytes(), prices.transferOutPerGB);
}

Money cdnCost(const CdnUsage& usage, const CdnPrices& prices) {
  return outCost(usage.outBytes.value_or(0), prices.outPerGB) +
         prices.perRequest.times(billable(usage.requests));
}

BillTotal billTotal(const std::vector<BillLine>& lines) {
  std::vector<const BillLine*> cheapestFirst;
  for (const BillLine& line : lines) cheapestFirst.push_back(&line);
  std::stable_sort(cheapestFirst.begin(), cheapestFirst.end(), [](auto* a, auto* b) {
    return a->prices.transferOutPerGB < b->prices.transferOutPerGB;
  });
  BillTotal total;
  std::uint64_t outLeft = freeOutBytesPerMonth;
  std::uint64_t cdnOutLeft = freeCdnOutBytesPerMonth;
  std::uint64_t requestsLeft = freeCdnRequestsPerMonth;
  for (const BillLine* line : cheapestFirst) {
    const MonthUsage& usage = line->usage;
    std::uint64_t out = usage.chargedOutBytes();
    std::uint64_t waived = waive(out, outLeft);
    total.waivedBytes += waived;
    total.usd +=
        runningCost(usage, line->prices) + outCost(out - waived, line->prices.transferOutPerGB);
    total.waivedUsd += outCost(waived, line->prices.transferOutPerGB);
    if (!usage.cdn || !line->cdnPrices) continue;
    CdnUsage free{waive(usage.cdn->outBytes.value_or(0), cdnOutLeft),
                  waive(usage.cdn->requests, requestsLeft)};
    CdnUsage billed{usage.cdn->outBytes.value_or(0) - *free.outBytes,
                    usage.cdn->requests - free.requests};
    total.cdnWaivedBytes += *free.outBytes;
    total.cdnWaivedRequests += free.requests;
    total.usd += cdnCost(billed, *line->cdnPrices);
    total.cdnWaivedUsd += cdnCost(free, *line->cdnPrices);
  }
  return total;
}

}  // namespace vorn
