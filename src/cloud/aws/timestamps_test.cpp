#include "cloud/aws/timestamps.h"

#include <gtest/gtest.h>

#include "support/error_of.h"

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

TEST(Timestamps, DatesBeyondTheClockAreErrorsOrEndlessExpiries) {
  EXPECT_EQ(vorn::testing::errorOf([] { parseISO8601("9999-12-31T23:59:59Z"); }),
            "time 9999-12-31T23:59:59Z is outside the years 1678 to 2262");
  EXPECT_THROW(parseISO8601("1600-01-01T00:00:00Z"), Error);
  EXPECT_EQ(parseISO8601Expiry("9999-12-31T23:59:59Z"), WallTime::max());
  EXPECT_EQ(parseISO8601Expiry("0001-01-01T00:00:00Z"), WallTime::min());
  EXPECT_EQ(parseISO8601Expiry("2026-03-01T09:05:07Z"), at(2026, 3, 1, 9, 5, 7));
  EXPECT_EQ(parseISO8601Expiry("soon"), std::nullopt);
  EXPECT_EQ(expiryFromUnixMillis(1772359200123), at(2026, 3, 1, 10, 0, 0) + 123ms);
  EXPECT_EQ(expiryFromUnixMillis(253402300799000), WallTime::max());  // 9999
  EXPECT_EQ(expiryFromUnixMillis(-1e300), WallTime::min());
  EXPECT_EQ(parseHTTPDate("Fri, 31 Dec 9999 23:59:59 GMT"), std::nullopt);
}

TEST(Timestamps, HTTPDateAndAmzDate) {
  EXPECT_EQ(parseHTTPDate("Sun, 30 Aug 2015 12:36:00 GMT"), at(2015, 8, 30, 12, 36, 0));
  EXPECT_EQ(parseHTTPDate("Sun, 30 Foo 2015 12:36:00 GMT"), std::nullopt);
  EXPECT_EQ(parseHTTPDate("Sunday, 30-Aug-15 12:36:00 GMT"), std::nullopt);
  EXPECT_EQ(formatAmzDate(at(2015, 8, 30, 12, 36, 0) + 999ms), "20150830T123600Z");
}

}  // namespace
}  // namespace vorn::aws
