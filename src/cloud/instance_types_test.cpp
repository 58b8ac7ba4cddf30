#include "cloud/instance_types.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(InstanceTypes, Architecture) {
  for (const char* arm :
       {"c7g.large", "t4g.small", "m7gd.xlarge", "c7gn.large", "x2gd.medium", "a1.medium"}) {
    EXPECT_EQ(archForInstanceType(arm), "arm64") << arm;
  }
  for (const char* amd : {"t3.micro", "m6i.large", "g5.xlarge", "a1", "c7g", "", "u-6tb1.metal"}) {
    EXPECT_EQ(archForInstanceType(amd), "amd64") << amd;
  }
}

TEST(InstanceTypes, Burstable) {
  EXPECT_TRUE(isBurstable("t3.micro"));
  EXPECT_TRUE(isBurstable("t4g"));
  EXPECT_FALSE(isBurstable("c7g.large"));
  EXPECT_FALSE(isBurstable(".t3"));
  EXPECT_FALSE(isBurstable(""));
}

}  // namespace
}  // namespace vorn
