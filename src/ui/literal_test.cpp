#include "ui/literal.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(LiteralText, KeepsLinesEscapesControlsAndTags) {
  EXPECT_EQ(literalText("look up AMI: [red]denied\n    (pass --ami)"),
            "look up AMI: [red[]denied\n    (pass --ami)");
  EXPECT_EQ(literalText("a\x1b[31mb\r\n"), "a\\x1b[31mb\\r\n");
  EXPECT_EQ(literalText(""), "");
}

}  // namespace
}  // namespace vorn
