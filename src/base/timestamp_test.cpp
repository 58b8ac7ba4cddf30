#include "base/timestamp.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vorn {
namespace {

TEST(Timestamp, FormatsLikeGoTime) {
  struct Case {
    Timestamp t;
    const char* seconds;
    const char* nano;
  } cases[] = {
      {Timestamp{}, "0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
      {{1714979289, 120000000, 0}, "2024-05-06T07:08:09Z", "2024-05-06T07:08:09.12Z"},
      {{1714979289, 1, 0}, "2024-05-06T07:08:09Z", "2024-05-06T07:08:09.000000001Z"},
      {{0, 0, 0}, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
      {{-1, 500000000, 0}, "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.5Z"},
      {{1709164800, 0, 5 * 3600 + 30 * 60},
       "2024-02-29T05:30:00+05:30",
       "2024-02-29T05:30:00+05:30"},
      {{1709164800, 0, -90 * 60}, "2024-02-28T22:30:00-01:30", "2024-02-28T22:30:00-01:30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatRFC3339(c.t), c.seconds);
    EXPECT_EQ(formatRFC3339Nano(c.t), c.nano);
  }
  EXPECT_TRUE(Timestamp{}.isZero());
  EXPECT_THROW(formatRFC3339Nano({253402300800, 0, 0}), Error);  // year 10000
}

TEST(Timestamp, ParsesRFC3339) {
  struct Case {
    const char* text;
    Timestamp want;
  } cases[] = {
      {"2024-05-06T07:08:09.12Z", {1714979289, 120000000, 0}},
      {"2024-05-06T07:08:09Z", {1714979289, 0, 0}},
      {"2024-05-06t07:08:09z", {1714979289, 0, 0}},
      {"2024-05-06T09:08:09.000000001+02:00", {1714979289, 1, 7200}},
      {"2024-05-06T07:08:09.1234567891234Z", {1714979289, 123456789, 0}},
      {"2024-05-06T07:08:09-00:00", {1714979289, 0, 0}},
      {"0001-01-01T00:00:00Z", Timestamp{}},
      {"2024-02-29T00:00:00Z", {1709164800, 0, 0}},
  };
  for (const auto& c : cases) {
    auto parsed = parseRFC3339(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.want) << c.text;
  }
  for (const char* bad :
       {"", "2024-05-06", "2024-05-06 07:08:09Z", "2024-05-06T07:08:09", "2023-02-29T00:00:00Z",
        "2024-13-01T00:00:00Z", "2024-05-06T24:00:00Z", "2024-05-06T07:08:60Z",
        "2024-05-06T07:08:09.Z", "2024-05-06T07:08:09,5Z", "2024-05-06T07:08:09+2:00",
        "2024-05-06T07:08:09+24:00", "2024-05-06T07:08:09+0200", "2024-05-06T07:08:09ZZ",
        "+2024-05-06T07:08:09Z"}) {
    EXPECT_FALSE(parseRFC3339(bad)) << bad;
  }
}

TEST(Timestamp, ToSystemOnlyWithinTheClocksRange) {
  using namespace std::chrono;
  auto at = [](const char* text) { return parseRFC3339(text)->toSystem(); };
  EXPECT_EQ(at("2024-05-06T07:08:09.12Z"),
            system_clock::time_point(seconds(1714979289) + milliseconds(120)));
  EXPECT_EQ(at("1969-12-31T23:59:59.5Z"), system_clock::time_point(milliseconds(-500)));
  EXPECT_TRUE(at("2262-04-11T00:00:00Z"));
  EXPECT_TRUE(at("1677-09-22T00:00:00Z"));
  for (const char* outside : {"2262-04-12T00:00:00Z", "9999-12-31T23:59:59Z",
                              "1677-09-21T00:00:00Z", "0001-01-01T00:00:00Z"}) {
    EXPECT_EQ(at(outside), std::nullopt) << outside;
  }
}

}  // namespace
}  // namespace vorn
