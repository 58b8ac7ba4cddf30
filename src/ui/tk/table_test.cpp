#include "ui/tk/table.h"

#include <gtest/gtest.h>

#include "ui/tk/test_render.h"

namespace vorn::tk {
namespace {

struct Servers {
  std::shared_ptr<Table> table = std::make_shared<Table>();
  std::vector<int> selected;
  std::vector<Key::Code> done;
  std::vector<int> changed;

  explicit Servers(int rows) {
    table->setFixed(1, 0);
    table->setSelectable(true, false);
    const char* headings[] = {"ID", "STATE", "CREDS"};
    for (int c = 0; c < 3; ++c) table->setCell(0, c, {headings[c], Color::Teal, 1, false});
    for (int r = 1; r <= rows; ++r) {
      table->setCell(r, 0, {"i-" + std::to_string(r), Color::Default, 1});
      table->setCell(r, 1, {"running", Color::Default, 1});
      table->setCell(r, 2, {r % 2 ? "local" : "missing", r % 2 ? Color::White : Color::Yellow, 1});
    }
    table->setSelectedFunc([this](int row, int) { selected.push_back(row); });
    table->setDoneFunc([this](Key::Code c) { done.push_back(c); });
    table->setSelectionChangedFunc([this](int row) { changed.push_back(row); });
  }
};

TEST(Table, ColumnsShareTheSpareWidth) {
  Servers s(2);
  Canvas canvas = renderCanvas(*s.table, 30, 4);
  EXPECT_EQ(canvas.text(),
            "ID     STATE       CREDS\n"
            "i-1    running     local\n"
            "i-2    running     missing\n"
            "\n");
  EXPECT_EQ(canvas.at(0, 0).style.fg, Color::Teal);
  EXPECT_EQ(canvas.at(0, 1).style.bg, Color::Teal);  // the selected row
  EXPECT_EQ(canvas.at(19, 2).style.fg, Color::Yellow);
  s.table->setBordersBetweenCells(true);
  EXPECT_EQ(renderCanvas(*s.table, 30, 1).row(0), "ID    │STATE      │CREDS");
}

TEST(Table, SelectionSkipsTheHeaderAndTheHeaderStaysFixed) {
  Servers s(10);
  EXPECT_EQ(s.table->selectedRow(), 1);
  s.table->handleKey(key(Key::Up));  // the heading cannot be selected
  EXPECT_EQ(s.table->selectedRow(), 1);
  for (int i = 0; i < 6; ++i) s.table->handleKey(key(Key::Down));
  EXPECT_EQ(s.table->selectedRow(), 7);
  std::string screen = render(*s.table, 30, 4);
  EXPECT_EQ(screen.substr(0, screen.find('\n')), "ID      STATE      CREDS");
  EXPECT_NE(screen.find("i-7"), std::string::npos);
  EXPECT_EQ(screen.find("i-4"), std::string::npos);
  s.table->handleKey(key(Key::End));
  s.table->handleKey(key(Key::Enter));
  EXPECT_EQ(s.selected, std::vector<int>{10});
  for (Key::Code c : {Key::Esc, Key::Tab, Key::Backtab}) s.table->handleKey(key(c));
  EXPECT_EQ(s.done, (std::vector<Key::Code>{Key::Esc, Key::Tab, Key::Backtab}));
}

TEST(Table, ClickSelectsARowAndHeadingClicksDoNothing) {
  Servers s(3);
  render(*s.table, 30, 5);
  s.table->handleMouse(Mouse{Mouse::LeftClick, 3, 0});
  s.table->handleMouse(Mouse{Mouse::LeftClick, 3, 4});  // below the rows
  s.table->handleMouse(Mouse{Mouse::LeftClick, 3, 3});
  EXPECT_EQ(s.selected, std::vector<int>{3});
  EXPECT_EQ(s.table->selectedRow(), 3);
}

// Whoever keeps the highlighted row hears of every move, and of nothing
// else.
TEST(Table, EveryMoveOfTheSelectionIsReported) {
  Servers s(4);
  render(*s.table, 30, 6);
  s.table->handleKey(key(Key::Up));  // already on the first row
  s.table->handleKey(key(Key::Down));
  s.table->handleKey(key(Key::End));
  s.table->handleMouse(Mouse{Mouse::WheelUp, 3, 2});
  s.table->handleMouse(Mouse{Mouse::LeftClick, 3, 1});
  s.table->select(0);  // the heading: not selectable
  s.table->select(4);
  s.table->removeRow(4);
  EXPECT_EQ(s.changed, (std::vector<int>{2, 4, 3, 1, 4, 3}));
}

TEST(Table, RemovingRowsKeepsASensibleSelection) {
  Servers s(3);
  s.table->select(3);
  for (int r = s.table->rowCount() - 1; r > 0; --r) s.table->removeRow(r);
  EXPECT_EQ(s.table->selectedRow(), -1);
  s.table->handleKey(key(Key::Enter));  // nothing to select: no callback
  EXPECT_TRUE(s.selected.empty());
  s.table->setCell(1, 0, {"i-9"});
  EXPECT_EQ(s.table->selectedRow(), 1);
}

}  // namespace
}  // namespace vorn::tk
