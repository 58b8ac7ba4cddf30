#include "launch/aws_ranges.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Prefixes that end inside a byte, an IPv6 one, and entries to pass over.
constexpr const char* fixture = R"({
  "prefixes": [
    {"ip_prefix": "3.34.0.0/15", "region": "ap-northeast-2", "service": "EC2"},
    {"ip_prefix": "13.224.0.0/14", "region": "GLOBAL", "service": "CLOUDFRONT"},
    {"ip_prefix": "52.95.255.0/28", "region": "eu-west-1", "service": "AMAZON"},
    {"ip_prefix": "not a prefix", "region": "ap-northeast-2", "service": "EC2"},
    {"ip_prefix": "10.0.0.0/33", "region": "ap-northeast-2", "service": "EC2"},
    7
  ],
  "ipv6_prefixes": [
    {"ipv6_prefix": "2600:9000::/28", "region": "GLOBAL", "service": "CLOUDFRONT"}
  ]
})";

TEST(AwsRanges, PlacesAnAddressByItsPrefix) {
  AwsRanges ranges = AwsRanges::parse(fixture);
  EXPECT_EQ(ranges.size(), 4u);
  struct Case {
    const char* ip;
    const char* region;
    bool cloudFront, inRegion;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"3.35.255.255", "ap-northeast-2", false, true},  // the /15's last address
           {"3.36.0.0", "ap-northeast-2", false, false},     // just past it
           {"3.34.0.1", "eu-west-1", false, false},          // another region's
           {"13.227.1.1", "ap-northeast-2", true, false},
           {"13.228.0.0", "ap-northeast-2", false, false},
           {"52.95.255.15", "eu-west-1", false, true},
           {"52.95.255.16", "eu-west-1", false, false},
           {"2600:900f:ffff::1", "ap-northeast-2", true, false},
           {"2600:9010::1", "ap-northeast-2", false, false},
           {"not an address", "ap-northeast-2", false, false},
       }) {
    AddressPlace place = ranges.place(c.ip, c.region);
    EXPECT_EQ(place.cloudFront, c.cloudFront) << c.ip;
    EXPECT_EQ(place.inRegion, c.inRegion) << c.ip << " in " << c.region;
  }
}

TEST(AwsRanges, RefusesWhatIsNoRangesDocument) {
  for (const char* text : {"", "<html>", "[]", R"({"syncToken": "1"})"}) {
    EXPECT_THROW(AwsRanges::parse(text), Error) << text;
  }
}

}  // namespace
}  // namespace vorn
