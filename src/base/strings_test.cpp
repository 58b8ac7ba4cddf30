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

}  // namespace
}  // namespace vorn
