#include "ui/tk/text_layout.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace vorn::tk {
namespace {

std::vector<std::string> rows(std::string_view text, int width, Wrap wrap) {
  std::vector<std::string> out;
  for (const StyledText& row : layoutText(parseMarkup(text), width, wrap)) {
    std::string line;
    for (const StyledRune& r : row) utf8::append(line, r.rune);
    out.push_back(line);
  }
  return out;
}

using Rows = std::vector<std::string>;

TEST(TextLayout, Wraps) {
  struct Case {
    const char* text;
    int width;
    Wrap wrap;
    Rows want;
  };
  const Case cases[] = {
      {"abcdefgh", 3, Wrap::Line, {"abc", "def", "gh"}},
      {"abcdefgh", 3, Wrap::None, {"abcdefgh"}},
      {"one two three", 8, Wrap::Word, {"one two ", "three"}},
      {"one two three", 8, Wrap::Line, {"one two ", "three"}},
      {"the quick fox", 6, Wrap::Word, {"the ", "quick ", "fox"}},
      {"abcdefghij klm", 4, Wrap::Word, {"abcd", "efgh", "ij ", "klm"}},  // no space: hard break
      {"a\n\nb\n", 5, Wrap::Line, {"a", "", "b", ""}},
      // Wide characters move whole to the next row.
      {"a\xe6\x97\xa5\xe6\x9c\xac", 2, Wrap::Line, {"a", "\xe6\x97\xa5", "\xe6\x9c\xac"}},
      {"ab \xe6\x97\xa5\xe6\x9c\xac", 4, Wrap::Word, {"ab ", "\xe6\x97\xa5\xe6\x9c\xac"}},
      // Tags take no room.
      {"[red]abc[-]def", 3, Wrap::Line, {"abc", "def"}},
      {"a\tb", 10, Wrap::None, {"a   b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(rows(c.text, c.width, c.wrap), c.want) << c.text;
}

TEST(TextLayout, KeepsColoursAcrossRows) {
  auto laid = layoutText(parseMarkup("[red]abcd"), 2, Wrap::Line);
  ASSERT_EQ(laid.size(), 2u);
  EXPECT_EQ(laid[1][0].color, Color::Red);
}

}  // namespace
}  // namespace vorn::tk
