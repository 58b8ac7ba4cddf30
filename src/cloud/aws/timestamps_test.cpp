#include "cloud/aws/timestamps.h"

#include <gtest/gtest.h>

namespace vorn::aws {
namespace {

using namespace std::chrono;

WallTime at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s);
}

TEST(Timestamps, ISO8601AsAwsWritesIt) {
  EXPECT_EQ(parseISO8601("2026-03-01T09:05:07Z"), at(2026, 3, 1, 9, 5, 7));
  EXPECT_EQ(parseISO8601("2026-03-01T09:05:07.250Z"), at(2026, 3, 1, 9, 5, 7) + 250ms);
  EXPECT_EQ(parseISO8601("2026-03-01T11:05:07+02:00"), at(2026, 3, 1, 9, 5, 7));
  EXPECT_EQ(parseISO8601("2026-02-28T23:05:07-10:00"), at(2026, 3, 1, 9, 5, 7));
  for (const char* bad :
       {"", "2026-03-01", "2026-02-30T00:00:00Z", "2026-03-01T24:00:00Z", "2026-03-01T09:05:07",
        "2026-03-01T09:05:07.Z", "2026-03-01T09:05:07Zjunk"}) {
    EXPECT_EQ(parseISO8601(bad), std::nullopt) << bad;
  }
}

TEST(Timestamps, HTTPDateAndAmzDate) {
  EXPECT_EQ(parseHTTPDate("Sun, 30 Aug 2015 12:36:00 GMT"), at(2015, 8, 30, 12, 36, 0));
  EXPECT_EQ(parseHTTPDate("Sun, 30 Foo 2015 12:36:00 GMT"), std::nullopt);
  EXPECT_EQ(parseHTTPDate("Sunday, 30-Aug-15 12:36:00 GMT"), std::nullopt);
  EXPECT_EQ(formatAmzDate(at(2015, 8, 30, 12, 36, 0) + 999ms), "20150830T123600Z");
}

}  // namespace
}  // namespace vorn::aws
