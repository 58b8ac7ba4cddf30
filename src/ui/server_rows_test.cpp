#include "ui/server_rows.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

std::vector<std::string> texts(const std::vector<tk::TableCell>& cells) {
  std::vector<std::string> out;
  for (const tk::TableCell& c : cells) out.push_back(c.text);
  return out;
}

TEST(ServerRows, HeadingsAreTealFixedAndShareTheWidth) {
  std::vector<tk::TableCell> headings = serverHeadings();
  EXPECT_EQ(texts(headings), (std::vector<std::string>{"DEPLOYMENT", "INSTANCE", "TYPE", "STATE",
                                                       "PUBLIC IP", "LAUNCHED", "CREDS"}));
  for (const tk::TableCell& c : headings) {
    EXPECT_EQ(c.color, tk::Color::Teal);
    EXPECT_FALSE(c.selectable);
    EXPECT_EQ(c.expansion, 1);
  }
}

TEST(ServerRows, CellsSayWhatIsMissingAndWhetherCredentialsAreHeld) {
  std::set<std::string> local = {"3f9a0c1e", ""};
  ManagedInstance untagged{"", "i-0aaa", "stopped", "", "t3.micro", std::nullopt};
  ManagedInstance held{"3f9a0c1e",  "i-0bbb",
                       "running",   "203.0.113.7",
                       "c7g.large", std::chrono::system_clock::from_time_t(1764536820)};
  ManagedInstance hostile{"x\x1b[2J", "i-0ccc", "running", "1.2.3.4", "t3.micro", std::nullopt};

  std::vector<tk::TableCell> cells = serverCells(untagged, local);
  EXPECT_EQ(texts(cells)[0], "-");  // no deployment tag: no record, whatever "" the set holds
  EXPECT_EQ(texts(cells)[3], "stopped");
  EXPECT_EQ(texts(cells)[4], "-");
  EXPECT_EQ(cells[6].text, "missing");
  EXPECT_EQ(cells[6].color, tk::Color::Yellow);

  cells = serverCells(held, local);
  EXPECT_EQ(texts(cells)[0], "3f9a0c1e");
  EXPECT_EQ(texts(cells)[5].size(), std::string("2025-11-30 21:07").size());
  EXPECT_EQ(cells[6].text, "local");
  EXPECT_EQ(cells[6].color, tk::Color::White);
  for (const tk::TableCell& c : cells) EXPECT_EQ(c.expansion, 1);

  EXPECT_EQ(serverCells(hostile, local)[0].text, "x\\x1b[2J");
}

}  // namespace
}  // namespace vorn
