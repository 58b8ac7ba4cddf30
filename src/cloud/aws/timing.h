// Time and chance as the retry, wait and signing code sees them. Tests pass
// a fake whose clock moves only when it sleeps, so no test waits for real.
#pragma once

#include <chrono>
#include <functional>

#include "base/context.h"
#include "cloud/aws/timestamps.h"

namespace vorn::aws {

struct Timing {
  // Wall time, for signatures.
  std::function<WallTime()> wallNow;
  // Monotonic time, for measuring waits.
  std::function<std::chrono::steady_clock::time_point()> steadyNow;
  // Sleeps, or throws the context's error as soon as it ends.
  std::function<void(const Context&, std::chrono::nanoseconds)> sleep;
  // Uniform in [0, 1), for back-off jitter.
  std::function<double()> random;

  // The system clocks, Context::sleepFor and a per-thread generator.
  static Timing real();
};

}  // namespace vorn::aws
