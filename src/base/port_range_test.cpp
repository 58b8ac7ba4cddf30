#include "base/port_range.h"

#include <gtest/gtest.h>

#include "support/error_of.h"

namespace vorn {
namespace {

TEST(PortRange, ReadsAndWritesLowDashHigh) {
  struct Case {
    const char* text;
    PortRange range;
  } cases[] = {{"20000-40000", {20000, 40000}}, {"1-65535", {1, 65535}}, {"443-443", {443, 443}}};
  for (const auto& c : cases) {
    EXPECT_EQ(parsePortRange(c.text), c.range) << c.text;
    EXPECT_EQ(formatPortRange(c.range), c.text);
  }
  EXPECT_EQ(parsePortRange("20000-20099").count(), 100);
}

TEST(PortRange, RefusesWhatIsNoRange) {
  for (const char* text : {"", "20000", "20000-", "-40000", "0-100", "20000-65536", "+2-30", " 1-2",
                           "1-2 ", "1--2", "1-2-3", "020000-40000", "2e4-40000", "a-b"}) {
    EXPECT_EQ(vorn::testing::errorOf([&] { parsePortRange(text); }),
              "want LOW-HIGH such as 20000-40000")
        << text;
  }
  EXPECT_EQ(vorn::testing::errorOf([] { parsePortRange("40000-20000"); }), "40000 is above 20000");
}

}  // namespace
}  // namespace vorn
