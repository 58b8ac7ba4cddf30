#include "cli/qr_codes.h"

#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "artifacts/test_fixture.h"

namespace vorn {
namespace {

std::string printed(QRCodes codes) {
  std::ostringstream out;
  printQRCodes(out, testing::fixtureDeployment().Params(), codes);
  return out.str();
}

TEST(PrintQRCodes, PaintsOnlyTheCodeLines) {
  EXPECT_EQ(printed(QRCodes::off), "");
  std::string plain = printed(QRCodes::plain);
  std::string painted = printed(QRCodes::painted);
  // Without its colours the painted text is the plain one, and every code
  // line is painted whole, so no line leaves the terminal's colours changed.
  EXPECT_EQ(std::regex_replace(painted, std::regex("\x1b\\[(30;47|0)m"), ""), plain);
  std::istringstream lines(painted);
  int paintedLines = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find('\x1b') == std::string::npos) continue;
    EXPECT_TRUE(line.starts_with("\x1b[30;47m") && line.ends_with("\x1b[0m")) << line;
    ++paintedLines;
  }
  EXPECT_GT(paintedLines, 3 * 10);
}

}  // namespace
}  // namespace vorn
