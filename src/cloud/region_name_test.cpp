#include "cloud/region_name.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vorn {
namespace {

TEST(RegionName, TheFormOfEveryRegionNotAList) {
  for (const char* name : {"eu-central-1", "us-gov-west-1", "cn-north-1", "ap-southeast-5",
                           "us-isob-east-1", "xx-name-12"}) {
    EXPECT_TRUE(isRegionName(name)) << name;
  }
  for (const char* name : {"eu-central", "EU-CENTRAL-1", "Eu-central-1", "eu-central-1a", "eu--1",
                           "eu-1", "eur-central-1", "eu-central-100", "eu-central-1 ",
                           "eu-central-1.evil.example", "-eu-central-1", "eu-central--1", ""}) {
    EXPECT_FALSE(isRegionName(name)) << name;
  }
  EXPECT_NO_THROW(checkRegionName(""));
  try {
    checkRegionName("eu-central");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "want a region name in lower case, such as eu-central-1");
  }
}

}  // namespace
}  // namespace vorn
