/*
 * Checks how Flex divides space and finds focus, and how Pages swaps its content, by rendering
 * letter-filled text views and comparing the resulting text. The letter in each cell tells which
 * child was drawn there.
 */
#include "ui/tk/flex.h"

#include <gtest/gtest.h>

#include "ui/tk/pages.h"
#include "ui/tk/test_render.h"
#include "ui/tk/text_view.h"

namespace vorn::tk {
namespace {

// Six rows of 40 cells are more than these tests draw into one view, so a short or narrow block of
// letters comes from the layout and not from the text running out.
std::shared_ptr<TextView> filled(char c) {
  auto view = std::make_shared<TextView>();
  std::string row(40, c);
  view->setText(row + "\n" + row + "\n" + row + "\n" + row + "\n" + row + "\n" + row);
  return view;
}

TEST(Flex, FixedItemsFirstThenProportions) {
  auto column = std::make_shared<Flex>(Flex::Column);
  column->addItem(filled('a'), 1, 0, false).addItem(filled('b'), 0, 1, true);
  column->addItem(filled('c'), 0, 2, false).addItem(filled('d'), 1, 0, false);
  // The two fixed rows leave 6 of 8, shared 1:2 as 2 and 4.
  EXPECT_EQ(render(*column, 3, 8), "aaa\nbbb\nbbb\nccc\nccc\nccc\nccc\nddd\n");
}

TEST(Flex, RowsSplitTheWidthAndClipAtAnySize) {
  Flex row(Flex::Row);
  row.addItem(filled('a'), 0, 3, true).addItem(filled('b'), 0, 2, false);
  EXPECT_EQ(render(row, 10, 1), "aaaaaabbbb\n");
  Flex tight(Flex::Column);
  tight.addItem(filled('a'), 5, 0, false).addItem(filled('b'), 5, 0, false);
  EXPECT_EQ(render(tight, 2, 3), "aa\naa\naa\n");  // the second gets no room
  // No output is compared here; the sizes down to zero only have to draw without failing.
  for (int w = 0; w <= 3; ++w) {
    for (int h = 0; h <= 3; ++h) render(row, w, h);
  }
}

TEST(Flex, FocusGoesToTheMarkedItem) {
  auto first = filled('a'), second = filled('b');
  Flex flex(Flex::Column);
  flex.addItem(first, 1, 0, false).addItem(second, 1, 0, true);
  EXPECT_EQ(flex.focusTarget(), second.get());
  // widgetAt() needs the rectangles that drawing assigns.
  render(flex, 5, 2);
  EXPECT_EQ(flex.widgetAt(0, 0), first.get());
  EXPECT_TRUE(flex.shows(second.get()));
}

TEST(Pages, ShowsOnePageAndReplacesByName) {
  Pages pages;
  auto a = filled('a'), b = filled('b'), c = filled('c');
  pages.addAndSwitchToPage("one", a);
  pages.addAndSwitchToPage("two", b);
  EXPECT_EQ(pages.currentPage(), "two");
  EXPECT_EQ(render(pages, 2, 1), "bb\n");
  EXPECT_FALSE(pages.shows(a.get()));
  EXPECT_TRUE(pages.takeFocusRequest());
  // A page switch raises one focus request, and taking it clears it.
  EXPECT_FALSE(pages.takeFocusRequest());
  pages.addAndSwitchToPage("one", c);
  EXPECT_EQ(render(pages, 2, 1), "cc\n");
  EXPECT_EQ(pages.page("one"), c);
  EXPECT_EQ(pages.focusTarget(), c.get());
}

}  // namespace
}  // namespace vorn::tk
