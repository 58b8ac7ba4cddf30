#include "base/duration.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;

TEST(Duration, ParsesGoSyntax) {
  struct Case {
    const char* text;
    Duration want;
  } cases[] = {
      {"0", 0ns},
      {"90s", 90s},
      {"1h30m", 90min},
      {"12m", 12min},
      {"1.5h", 90min},
      {"-1ns", -1ns},
      {"+5s", 5s},
      {".5s", 500ms},
      {"1.s", 1s},
      {"2us", 2us},
      {"2\u00b5s", 2us},
      {"3\u03bcs", 3us},
      {"1h1m1s1ms", 1h + 1min + 1s + 1ms},
      {"9223372036854775807ns", Duration::max()},
      {"-9223372036854775808ns", Duration::min()},
  };
  for (const auto& c : cases) EXPECT_EQ(parseDuration(c.text), c.want) << c.text;
}

TEST(Duration, RejectsWithGoMessages) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "time: invalid duration \"\""},
      {"1", "time: missing unit in duration \"1\""},
      {"1x", "time: unknown unit \"x\" in duration \"1x\""},
      {".s", "time: invalid duration \".s\""},
      {"-", "time: invalid duration \"-\""},
      {"s", "time: invalid duration \"s\""},
      {"9223372036854775808ns", "time: invalid duration \"9223372036854775808ns\""},
      {"1\u00e9", "time: unknown unit \"\\xc3\\xa9\" in duration \"1\\xc3\\xa9\""},
  };
  for (const auto& c : cases) {
    try {
      parseDuration(c.text);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(Duration, WholeDaysBesideGoSyntax) {
  EXPECT_EQ(parseDurationOrDays("7d"), 168h);
  EXPECT_EQ(parseDurationOrDays("0d"), 0h);
  EXPECT_EQ(parseDurationOrDays("1h30m"), 90min);
  EXPECT_EQ(parseDurationOrDays("106751d"), 106751 * 24h);
  for (const char* text : {"d", "1.5d", "-1d", "1d12h", "7 d", "106752d"}) {
    EXPECT_THROW(parseDurationOrDays(text), Error) << text;
  }
}

TEST(Duration, FormatsAsGo) {
  struct Case {
    Duration value;
    const char* want;
  } cases[] = {
      {0ns, "0s"},
      {1ns, "1ns"},
      {-1ns, "-1ns"},
      {1500ns, "1.5\u00b5s"},
      {1100us, "1.1ms"},
      {12min, "12m0s"},
      {90min, "1h30m0s"},
      {1500ms, "1.5s"},
      {10min, "10m0s"},
      {100h + 1s, "100h0m1s"},
      {Duration::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatDuration(c.value), c.want);
}

}  // namespace
}  // namespace vorn
