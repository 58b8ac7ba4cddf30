/*
 * Drives a List without a terminal: events go straight to its handlers, and drawing goes to an
 * off-screen canvas whose text and styles are compared. Three of the tests share one menu that
 * records which callbacks ran. The click test renders first, because a click is matched against
 * the list's inner rectangle and scroll offset.
 */
#include "ui/tk/list.h"

#include <gtest/gtest.h>

#include "ui/tk/test_render.h"

namespace vorn::tk {
namespace {

// The callbacks capture this, so a Menu must stay where it was built; a copy would share the list
// and still record into the original.
struct Menu {
  std::shared_ptr<List> list = std::make_shared<List>();
  std::vector<std::string> ran;
  bool done = false;

  Menu() {
    list->addItem("Launch", "[red]create[white] one", U'u', [this] { ran.push_back("Launch"); });
    list->addItem("List", "show them", U'l', [this] { ran.push_back("List"); });
    list->addItem("Quit", "", U'q', [this] { ran.push_back("Quit"); });
    list->setDoneFunc([this] { done = true; });
  }
};

TEST(List, DrawsShortcutsMainAndSecondaryTexts) {
  Menu m;
  Canvas canvas = renderCanvas(*m.list, 20, 6);
  EXPECT_EQ(canvas.text(), "(u) Launch\n    create one\n(l) List\n    show them\n(q) Quit\n\n");
  EXPECT_EQ(canvas.at(4, 0).style.bg, Color::Teal);  // the current item
  EXPECT_EQ(canvas.at(4, 1).style.fg, Color::Red);   // a tag in the secondary text
  // Column 11 is the o of "one": 4 cells of indent, 6 for "create" and a space come before it.
  EXPECT_EQ(canvas.at(11, 1).style.fg, Color::White);
  EXPECT_EQ(canvas.at(4, 3).style.fg, Color::Gray);  // secondary text colour
  m.list->showSecondaryText(false);
  EXPECT_EQ(render(*m.list, 20, 3), "(u) Launch\n(l) List\n(q) Quit\n");
}

TEST(List, KeysMoveAndRunItems) {
  Menu m;
  m.list->handleKey(key(Key::Down));
  m.list->handleKey(key(Key::Enter));
  EXPECT_EQ(m.ran, std::vector<std::string>{"List"});
  m.list->handleKey(key(Key::Down));
  m.list->handleKey(key(Key::Down));  // stays on the last item
  EXPECT_EQ(m.list->currentItem(), 2);
  EXPECT_TRUE(m.list->handleKey(rune(U'u')));
  EXPECT_EQ(m.list->currentItem(), 0);
  EXPECT_FALSE(m.list->handleKey(rune(U'z')));
  m.list->handleKey(key(Key::Esc));
  EXPECT_TRUE(m.done);
  EXPECT_EQ(m.ran, (std::vector<std::string>{"List", "Launch"}));
}

TEST(List, ClickRunsTheItemUnderIt) {
  Menu m;
  m.list->setBorder(true);
  render(*m.list, 20, 8);
  // Inside the border the rows start at 1, so (4 - 1) / 2 picks item 1.
  m.list->handleMouse(Mouse{Mouse::LeftClick, 5, 4});  // the secondary row of "List"
  m.list->handleMouse(Mouse{Mouse::LeftClick, 5, 7});  // the border: nothing
  EXPECT_EQ(m.ran, std::vector<std::string>{"List"});
}

TEST(List, KeepsTheCurrentItemInView) {
  List list;
  for (int i = 0; i < 20; ++i) list.addItem("item " + std::to_string(i), "", 0, nullptr);
  list.showSecondaryText(false);
  list.setCurrentItem(12);
  EXPECT_EQ(render(list, 10, 3), "item 10\nitem 11\nitem 12\n");
  for (int i = 0; i < 3; ++i) list.handleMouse(Mouse{Mouse::WheelUp, 0, 0});
  // The selection has gone from 12 to 9, just above the view, so the offset moves by one, from 10
  // to 9.
  EXPECT_EQ(render(list, 10, 3), "item 9\nitem 10\nitem 11\n");
}

}  // namespace
}  // namespace vorn::tk
