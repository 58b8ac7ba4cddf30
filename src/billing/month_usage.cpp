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

std::int64_t billableOut(std::uint64_t bytes) {
  // Money counts in signed 64 bits; no server sends 9 exabytes a month.
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(bytes, std::numeric_limits<std::int64_t>::max()));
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

Money transferCost(const MonthUsage& usage, const Prices& prices) {
  return prices.transferOutPerGB.times(billableOut(usage.outBytes.value_or(0)), bytesPerGB);
}

BillTotal billTotal(const std::vector<BillLine>& lines) {
  std::vector<const BillLine*> cheapestFirst;
  for (const BillLine& line : lines) cheapestFirst.push_back(&line);
  std::stable_sort(cheapestFirst.begin(), cheapestFirst.end(), [](auto* a, auto* b) {
    return a->prices.transferOutPerGB < b->prices.transferOutPerGB;
  });
  BillTotal total;
  for (const BillLine* line : cheapestFirst) {
    MonthUsage billed = line->usage;
    std::uint64_t out = billed.outBytes.value_or(0);
    std::uint64_t waived = std::min(out, freeOutBytesPerMonth - total.waivedBytes);
    total.waivedBytes += waived;
    billed.outBytes = out - waived;
    total.usd += runningCost(billed, line->prices) + transferCost(billed, line->prices);
    MonthUsage free;
    free.outBytes = waived;
    total.waivedUsd += transferCost(free, line->prices);
  }
  return total;
}

}  // namespace vorn
