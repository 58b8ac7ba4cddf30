#include "cloud/aws/timing.h"

#include <random>

namespace vorn::aws {

Timing Timing::real() {
  return {
      [] { return std::chrono::system_clock::now(); },
      [] { return std::chrono::steady_clock::now(); },
      [](const Context& ctx, std::chrono::nanoseconds d) { ctx.sleepFor(d); },
      [] {
        thread_local std::mt19937_64 engine{std::random_device{}()};
        return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
      },
  };
}

}  // namespace vorn::aws
