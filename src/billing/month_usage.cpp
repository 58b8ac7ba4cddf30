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

MonthUsage usageSince(const std::string& state, std::optional<WallClock> launchedAt,
                      WallClock now) {
  WallClock from = std::max(launchedAt.value_or(WallClock::min()), monthStart(now));
  std::int64_t seconds =
      from >= now ? 0 : std::chrono::duration_cast<std::chrono::seconds>(now - from).count();
  MonthUsage usage;
  usage.diskSeconds = seconds;
  usage.runSeconds = running(state) ? seconds : 0;
  return usage;
}

Money runningCost(const MonthUsage& usage, const Prices& prices) {
  Money cost = prices.instancePerHour.times(usage.runSeconds, secondsPerHour) +
               prices.ipv4PerHour.times(usage.runSeconds, secondsPerHour);
  if (usage.diskGiB) {
    cost += prices.diskPerGBMonth.times(*usage.diskGiB * usage.diskSeconds, secondsPerBilledMonth);
  }
  return cost;
}

Money transferCost(const MonthUsage& usage, const Prices& prices) {
  return prices.transferOutPerGB.times(billableOut(usage.outBytes.value_or(0)), bytesPerGB);
}

Money billTotal(const std::vector<BillLine>& lines) {
  std::vector<const BillLine*> cheapestFirst;
  for (const BillLine& line : lines) cheapestFirst.push_back(&line);
  std::stable_sort(cheapestFirst.begin(), cheapestFirst.end(), [](auto* a, auto* b) {
    return a->prices.transferOutPerGB < b->prices.transferOutPerGB;
  });
  Money total;
  std::uint64_t free = freeOutBytesPerMonth;
  for (const BillLine* line : cheapestFirst) {
    MonthUsage billed = line->usage;
    std::uint64_t out = billed.outBytes.value_or(0);
    std::uint64_t waived = std::min(out, free);
    free -= waived;
    billed.outBytes = out - waived;
    total += runningCost(billed, line->prices) + transferCost(billed, line->prices);
  }
  return total;
}

}  // namespace vorn
