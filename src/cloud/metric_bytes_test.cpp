#include "cloud/metric_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

TEST(ParseMetricBytes, ReadsCloudWatchNumbersExactly) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> bytes;
  };
  const std::vector<Case> cases = {
      {"0", 0},
      {"123", 123},
      {"123.0", 123},
      {"1.5E9", 1500000000},
      {"1.23456789E9", 1234567890},
      // Beyond a double's 2^53, as text still exact.
      {"9007199254740993", 9007199254740993ULL},
      {"1.8446744073709551615E19", 18446744073709551615ULL},
      {"2.5e-1", 0},
      {"5e-1", 1},
      {"1.5", 2},
      {"1e+3", 1000},
      {".5", 1},
      {"1.8446744073709551616E19", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"1e", std::nullopt},
      {"NaN", std::nullopt},
      {"1,000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseMetricBytes(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace vorn
