#include "base/strings.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(TrimSpace, RemovesOuterWhiteSpaceOnly) {
  EXPECT_EQ(trimSpace(" \t key id \r\n"), "key id");
  EXPECT_EQ(trimSpace("x"), "x");
  EXPECT_EQ(trimSpace(" \n\t "), "");
  EXPECT_EQ(trimSpace(""), "");
}

TEST(ParseFloat, ReadsAWholeDecimalNumberOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  for (Case c :
       {Case{"37.5665", true, 37.5665}, Case{"-126.978", true, -126.978}, Case{"1e3", true, 1000},
        Case{"0", true, 0}, Case{"", false, 0}, Case{"+1", false, 0}, Case{" 1", false, 0},
        Case{"1 ", false, 0}, Case{"0x10", false, 0}, Case{"1e999", false, 0},
        Case{"1.5abc", false, 0}, Case{"abc", false, 0}}) {
    double value = -1;
    EXPECT_EQ(parseFloat(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace vorn
