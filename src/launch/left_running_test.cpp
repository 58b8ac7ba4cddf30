#include "launch/left_running.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(LeftRunningNotice, NamesTheServerAndTheCommandsForItsRegion) {
  struct Case {
    std::string region;
    std::string flag;
  };
  for (const Case& c : {Case{"ap-northeast-2", ""}, Case{"eu-west-1", " --region eu-west-1"},
                        Case{"x'y\x1b", " --region 'x'\"'\"'y\\x1b'"}}) {
    Deployment record;
    record.ID = "1a2b3c4d";
    record.InstanceID = "i-0123456789abcdef0";
    record.Region = c.region;
    EXPECT_EQ(leftRunningNotice(record),
              "deployment 1a2b3c4d, instance i-0123456789abcdef0, is running and billed; vorn "
              "creds 1a2b3c4d prints its credentials, vorn down 1a2b3c4d" +
                  c.flag + " terminates it")
        << c.region;
  }
}

}  // namespace
}  // namespace vorn
