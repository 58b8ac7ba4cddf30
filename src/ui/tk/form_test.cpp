/*
 * Drives a sample login form through keys and clicks and checks the drawn text, the focused item
 * and the values its callbacks deliver. Most tests work at 30 by 7 cells, the smallest height at
 * which the form's four rows keep blank lines between them. Tests that click render first, because
 * the form learns where its items are by drawing them.
 */
#include "ui/tk/form.h"

#include <gtest/gtest.h>

#include "ui/tk/test_render.h"

namespace vorn::tk {
namespace {

// Items are numbered 0 for the drop-down, 1 and 2 for the text fields, 3 and 4 for the buttons.
// The callbacks capture `this`, so an object must stay where it was built while its form is in
// use.
struct Credentials {
  std::shared_ptr<Form> form = std::make_shared<Form>();
  int profile = 0;
  std::string access, secret;
  int accessChanges = 0;
  std::vector<std::string> pressed;

  Credentials() {
    form->addDropDown("Profile ", {"(none)", "default", "work"}, 0,
                      [this](int i, const std::string&) { profile = i; });
    form->addInputField("Key ID ", 32, [this](const std::string& t) {
      access = t;
      ++accessChanges;
    });
    form->addPasswordField("Secret ", 32, [this](const std::string& t) { secret = t; });
    form->addButton("Connect", [this] { pressed.push_back("Connect"); });
    form->addButton("Quit", [this] { pressed.push_back("Quit"); });
  }
  void type(std::u32string_view text) {
    for (char32_t c : text) form->handleKey(rune(c));
  }
};

TEST(Form, DrawsLabelsFieldsAndButtons) {
  Credentials c;
  // A blank row between items when there is room, none otherwise.
  EXPECT_EQ(render(*c.form, 30, 7),
            "Profile  (none)             ▼\n"
            "\n"
            "Key ID\n"
            "\n"
            "Secret\n"
            "\n"
            "  Connect      Quit\n");
  c.form->setBorder(true);
  c.form->setTitle(" AWS ");
  // The border takes two of the six rows; the four left hold the items only without gaps.
  EXPECT_EQ(render(*c.form, 30, 6),
            "┌─────────── AWS ────────────┐\n"
            "│Profile  (none)           ▼ │\n"
            "│Key ID                      │\n"
            "│Secret                      │\n"
            "│  Connect      Quit         │\n"
            "└────────────────────────────┘\n");
}

TEST(Form, TabOrderWrapsBothWays) {
  Credentials c;
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) {
    c.form->handleKey(key(Key::Tab));
    order.push_back(c.form->focusedItem());
  }
  // Focus starts at item 0, so the first Tab lands on 1 and the fifth wraps around.
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 0}));
  c.form->handleKey(key(Key::Backtab));
  EXPECT_EQ(c.form->focusedItem(), 4);
  c.form->handleKey(key(Key::Left));  // between buttons
  EXPECT_EQ(c.form->focusedItem(), 3);
  c.form->handleKey(key(Key::Enter));
  EXPECT_EQ(c.pressed, std::vector<std::string>{"Connect"});
}

TEST(Form, FieldsEditAndMaskPasswords) {
  Credentials c;
  c.form->handleKey(key(Key::Tab));
  c.type(U"AKID");
  c.form->handleKey(key(Key::Left));
  c.form->handleKey(key(Key::Backspace));  // removes the I
  c.form->handleKey(key(Key::Enter));      // Enter in a field moves on
  c.type(U"s3cr");
  c.form->handleKey(key(Key::Home));
  c.form->handleKey(key(Key::Delete));
  EXPECT_EQ(c.access, "AKD");
  EXPECT_EQ(c.secret, "3cr");
  Canvas canvas = renderCanvas(*c.form, 30, 7);
  EXPECT_EQ(canvas.row(2), "Key ID  AKD");
  EXPECT_EQ(canvas.row(4), "Secret  ***");
  ASSERT_TRUE(canvas.cursor());  // at the start of the focused secret field
  // The label column is as wide as "Profile ", 8 cells, and Home has put the cursor at the field's
  // first cell.
  EXPECT_EQ(canvas.cursor()->x, 8);
  EXPECT_EQ(canvas.cursor()->y, 4);
  EXPECT_FALSE(renderCanvas(*c.form, 30, 7, false).cursor());
}

TEST(Form, LongTextScrollsInsideTheField) {
  Credentials c;
  c.form->handleKey(key(Key::Tab));
  c.type(U"0123456789abcdefghij");
  // The field has 20 - 8 = 12 cells, the last one kept for the cursor, so only the final 11 of the
  // 20 characters show.
  EXPECT_EQ(renderCanvas(*c.form, 20, 7).row(2), "Key ID  9abcdefghij");
}

TEST(Form, EditingStepsOverWholeCharacters) {
  Credentials c;
  c.form->handleKey(key(Key::Tab));
  c.type(U"a日本b");
  c.form->handleKey(key(Key::Left));
  c.form->handleKey(key(Key::Backspace));  // removes 本
  c.form->handleKey(key(Key::Home));
  // Steps over the one-byte a; Delete then has to remove all three bytes of 日, and é goes in
  // between a and b.
  c.form->handleKey(key(Key::Right));
  c.form->handleKey(key(Key::Delete));  // removes 日
  c.type(U"é");
  EXPECT_EQ(c.access, "aéb");
  c.form->handleKey(key(Key::Tab));
  c.type(U"日本");
  Canvas canvas = renderCanvas(*c.form, 30, 7);
  EXPECT_EQ(canvas.row(2), "Key ID  aéb");
  EXPECT_EQ(canvas.row(4), "Secret  **");  // one per character, not per byte
}

// A paste far beyond the cap costs one cheap step per dropped character:
// without the cap this would copy the growing text a million times.
TEST(Form, FieldsDropWhatGoesBeyondTheirCap) {
  Credentials c;
  c.form->handleKey(key(Key::Tab));
  c.type(std::u32string(31, U'a') + U"日b");  // 日 takes three bytes, one too many
  // 31 bytes plus 3 would pass the cap of 32, but the b after it still fits: a dropped character
  // does not block later, shorter ones.
  EXPECT_EQ(c.access, std::string(31, 'a') + "b");
  // Frees a single byte, so exactly one of the x's that follow is accepted and reported.
  c.form->handleKey(key(Key::Backspace));
  c.accessChanges = 0;
  c.type(std::u32string(1 << 20, U'x'));
  EXPECT_EQ(c.access, std::string(31, 'a') + "x");
  EXPECT_EQ(c.accessChanges, 1);
}

TEST(Form, DropDownOpensPicksAndCloses) {
  Credentials c;
  c.form->handleKey(key(Key::Enter));
  // The list lies over rows 1 to 3 and hides the field parts there, while the labels to its left
  // stay visible.
  EXPECT_EQ(render(*c.form, 30, 7),
            "Profile  (none)             ▼\n"
            "         (none)\n"
            "Key ID   default\n"
            "         work\n"
            "Secret\n"
            "\n"
            "  Connect      Quit\n");
  c.form->handleKey(key(Key::Down));
  c.form->handleKey(key(Key::Down));
  c.form->handleKey(key(Key::Enter));
  EXPECT_EQ(c.profile, 2);
  EXPECT_EQ(renderCanvas(*c.form, 30, 7).row(0), "Profile  work               ▼");
  c.form->handleKey(key(Key::Enter));
  // Only the highlight moves to "default"; the pick stays at "work" because Esc closes the list
  // without calling back.
  c.form->handleKey(key(Key::Up));
  c.form->handleKey(key(Key::Esc));  // closes without picking
  EXPECT_EQ(c.profile, 2);
  EXPECT_EQ(c.form->focusedItem(), 0);
}

TEST(Form, ClicksFocusFieldsOpenDropDownsAndPressButtons) {
  Credentials c;
  render(*c.form, 30, 7);
  c.form->handleMouse(Mouse{Mouse::LeftClick, 12, 0});  // opens the drop-down
  // Drawing the open list sets the rectangle that overlayAt() and the next click use.
  render(*c.form, 30, 7);
  EXPECT_TRUE(c.form->overlayAt(10, 2));
  // The list starts at row 1, so row 2 is its second option.
  c.form->handleMouse(Mouse{Mouse::LeftClick, 10, 2});  // "default"
  EXPECT_EQ(c.profile, 1);
  // Column 1 lies left of the field's own area but in its row, which is enough to focus it.
  c.form->handleMouse(Mouse{Mouse::LeftClick, 1, 4});  // the secret's label
  EXPECT_EQ(c.form->focusedItem(), 2);
  render(*c.form, 30, 7);
  // "Connect" takes 7 + 4 = 11 cells and the gap 2, so "Quit" covers columns 13 to 20.
  c.form->handleMouse(Mouse{Mouse::LeftClick, 16, 6});  // "Quit"
  EXPECT_EQ(c.pressed, std::vector<std::string>{"Quit"});
}

}  // namespace
}  // namespace vorn::tk
