#include "ui/banner.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(Banner, NameAndRoseShareFiveRowsOfEqualWidth) {
  ASSERT_EQ(logoText.size(), logoRose.size());
  for (std::size_t i = 0; i < logoText.size(); ++i) {
    EXPECT_EQ(logoText[i].size(), logoText[0].size()) << "name row " << i;
    EXPECT_EQ(logoRose[i].size(), 11u) << "rose row " << i;
    for (char c : std::string(logoText[i]) + std::string(logoRose[i])) {
      EXPECT_TRUE(c >= ' ' && c <= '~') << "row " << i;
      EXPECT_NE(c, '[') << "a bracket could be read as a colour tag";
    }
  }
  // The bloom is drawn with "@", the stem row (the last) is not.
  for (std::size_t i = 0; i + 1 < logoRose.size(); ++i) {
    EXPECT_NE(logoRose[i].find('@'), std::string_view::npos) << "bloom row " << i;
  }
  EXPECT_EQ(logoRose.back().find('@'), std::string_view::npos);
}

TEST(Banner, NameAndBloomAreRedAndTheStemGreen) {
  std::string lines = logoLines();
  std::string first =
      " [red]" + std::string(logoText[0]) + "[-]   [red]" + std::string(logoRose[0]) + "[-]\n";
  std::string last =
      " [red]" + std::string(logoText[4]) + "[-]   [green]" + std::string(logoRose[4]) + "[-]\n";
  EXPECT_TRUE(lines.starts_with(first)) << lines;
  EXPECT_TRUE(lines.ends_with(last)) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 5);
  EXPECT_EQ(lines.find("[green]"), lines.rfind("[green]"));
}

}  // namespace
}  // namespace vorn
