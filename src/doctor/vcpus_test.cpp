#include "doctor/vcpus.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(Vcpus, FromTheSizeAndTheFamily) {
  struct Case {
    const char* type;
    std::optional<int> vcpus;
    std::optional<std::string> quota;
  } cases[] = {
      {"c7g.large", 2, "L-1216C47A"},
      {"c7g.medium", 1, "L-1216C47A"},
      {"t4g.medium", 2, "L-1216C47A"},
      {"t2.micro", 1, "L-1216C47A"},
      {"t3.nano", 2, "L-1216C47A"},
      {"m7i.xlarge", 4, "L-1216C47A"},
      {"r7g.12xlarge", 48, "L-1216C47A"},
      {"im4gn.large", 2, "L-1216C47A"},
      {"g5.2xlarge", 8, "L-DB2E81BA"},
      {"inf2.xlarge", 4, "L-1945791B"},
      {"c7g.metal", std::nullopt, "L-1216C47A"},
      {"u-6tb1.metal", std::nullopt, std::nullopt},
      {"mac2.metal", std::nullopt, std::nullopt},
      {"c7g", std::nullopt, "L-1216C47A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vcpusOf(c.type), c.vcpus) << c.type;
    EXPECT_EQ(vcpuQuotaCode(c.type), c.quota) << c.type;
  }
}

}  // namespace
}  // namespace vorn
