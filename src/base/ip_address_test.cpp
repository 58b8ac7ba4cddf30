#include "base/ip_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

TEST(IPAddress, OnlyADottedQuadIsIPv4) {
  for (const char* good : {"203.0.113.7", "0.0.0.0", "255.255.255.255"}) {
    EXPECT_TRUE(isIPv4Address(good)) << good;
  }
  for (const std::string& bad :
       std::vector<std::string>{"", "2001:db8::1", "203.0.113", "203.0.113.256", "0x7f.0.0.1",
                                "127.1", " 203.0.113.7", "203.0.113.7\n", "203.0.113.7\x1b[2J",
                                "host.example", std::string("203.0.113.7\0x", 13)}) {
    EXPECT_FALSE(isIPv4Address(bad)) << bad;
  }
}

}  // namespace
}  // namespace vorn
