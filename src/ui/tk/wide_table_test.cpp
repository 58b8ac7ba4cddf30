#include "ui/tk/wide_table.h"

#include <gtest/gtest.h>

namespace vorn::tk {
namespace {

// Three columns of 10 cells: 32 wide with the gaps.
std::shared_ptr<WideTable> table() {
  auto t = std::make_shared<WideTable>();
  t->setFixed(1, 0);
  t->setSelectable(true, false);
  for (int column = 0; column < 3; ++column) {
    t->setCell(0, column, {.text = "HEAD" + std::to_string(column) + "-----", .selectable = false});
    t->setCell(1, column, {.text = "cell" + std::to_string(column) + "-----"});
  }
  return t;
}

std::string shown(const std::shared_ptr<WideTable>& t, int width) {
  Canvas canvas(width, 3);
  t->setRect({0, 0, width, 3});
  t->draw(canvas);
  return canvas.text();
}

TEST(WideTable, ScrollsSidewaysOnlyWhenTooWide) {
  std::shared_ptr<WideTable> fits = table();
  EXPECT_EQ(shown(fits, 40),
            "HEAD0----- HEAD1----- HEAD2-----\ncell0----- cell1----- cell2-----\n\n");

  std::shared_ptr<WideTable> wide = table();
  EXPECT_EQ(shown(wide, 20), "HEAD0----- HEAD1---▶\ncell0----- cell1----\n\n");
  EXPECT_TRUE(wide->handleKey({Key::Right}));
  EXPECT_EQ(shown(wide, 20), "◀- HEAD1----- HEAD2▶\n-- cell1----- cell2-\n\n");
  for (int i = 0; i < 5; ++i) wide->handleKey({Key::Right});  // stops at the last column
  EXPECT_EQ(shown(wide, 20), "◀AD1----- HEAD2-----\nell1----- cell2-----\n\n");
  wide->handleKey({Key::Left});
  wide->handleKey({Key::Left});
  EXPECT_EQ(shown(wide, 20), "HEAD0----- HEAD1---▶\ncell0----- cell1----\n\n");
}

}  // namespace
}  // namespace vorn::tk
