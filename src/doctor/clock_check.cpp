// This computer's clock against the Date of AWS's answer: SigV4 refuses
// signatures more than 5 minutes off, which reads as a key problem.
#include <chrono>

#include <fmt/format.h>

#include "base/duration.h"
#include "cloud/remedy.h"
#include "doctor/checks.h"

namespace vorn {

namespace {

std::chrono::seconds wholeSeconds(std::chrono::nanoseconds d) {
  return std::chrono::round<std::chrono::seconds>(d < d.zero() ? -d : d);
}

}  // namespace

bool clockTooFarOff(const Findings& found) {
  return found.clockSkew && wholeSeconds(*found.clockSkew) > signingTolerance;
}

CheckResult checkClock(const Findings& found) {
  if (!found.clockSkew) return skipped("clock", "AWS gave no answer to compare with");
  std::string off = formatDuration(wholeSeconds(*found.clockSkew));
  std::string direction = *found.clockSkew > found.clockSkew->zero() ? "behind" : "ahead of";
  if (clockTooFarOff(found)) {
    return failed(
        "clock",
        fmt::format("{} {} AWS's clock; AWS refuses signatures over 5m0s off", off, direction),
        "set this computer's clock right (turn on automatic time setting)");
  }
  return passed("clock", fmt::format("within {} of AWS's clock", off));
}

}  // namespace vorn
