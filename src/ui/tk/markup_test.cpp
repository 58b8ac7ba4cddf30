/*
 * Checks the parser and the escaper, mainly through tables of input and expected text. Parsed text
 * is turned back into a string with colour changes written in braces, so one comparison covers
 * characters and colours. The last test ties the two together: escaping and then stripping must
 * give back the input.
 */
#include "ui/tk/markup.h"

#include <gtest/gtest.h>

namespace vorn::tk {
namespace {

// The text with each colour change marked as {colour}.
std::string show(const StyledText& text) {
  // Indexed by the value of Color, so the order has to follow that enum.
  static const char* names[] = {"default", "black", "red",   "green", "yellow",  "blue",
                                "magenta", "teal",  "white", "gray",  "darkgray"};
  std::string out;
  Color last = Color::Default;
  for (const StyledRune& r : text) {
    if (r.color != last) out += std::string("{") + names[static_cast<int>(r.color)] + "}";
    last = r.color;
    // Narrowed to one byte, so the cases shown this way have to be ASCII.
    out += static_cast<char>(r.rune);
  }
  return out;
}

TEST(Markup, Tags) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"[red]hot[-] cold", "{red}hot{default} cold"},
      {"[green]a[white]b", "{green}a{white}b"},
      {"[darkgray]x\ny", "{darkgray}x\ny"},
      // Unknown bracket text prints as it stands.
      {"[2001:db8::1]:443", "[2001:db8::1]:443"},
      {"[vless] [] [", "[vless] [] ["},
      {"a[red", "a[red"},
      // The escape: "[...[]" is the literal "[...]"; further "[" stay.
      {"[red[]", "[red]"},
      {"[2001:db8::1[]", "[2001:db8::1]"},
      {"[a[[]", "[a[]"},
      {"[yellow]see [red[] here", "{yellow}see [red] here"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(parseMarkup(c.in)), c.want) << c.in;
}

TEST(Markup, ResetReturnsToTheBaseAndColourCarriesAcrossPieces) {
  Color color = Color::Gray;
  StyledText first = parseMarkup("a[white]b", Color::Gray, color);
  EXPECT_EQ(color, Color::White);
  // color still holds white from the first piece, so c is white until the reset brings back the
  // gray base.
  StyledText second = parseMarkup("c[-]d", Color::Gray, color);
  EXPECT_EQ(second[0].color, Color::White);
  EXPECT_EQ(second[1].color, Color::Gray);
  EXPECT_EQ(first[0].color, Color::Gray);
}

TEST(Markup, EscapeMakesAnyTextPrintLiterally) {
  struct Case {
    const char* in;
    const char* want;
  };
  // Empty brackets stay as they are, since a tag needs at least one character, while a lone space
  // counts as one and gets escaped.
  const Case cases[] = {
      {"[red]", "[red[]"},
      {"host [2001:db8::1]:443", "host [2001:db8::1[]:443"},
      {"[a[[]", "[a[[[]"},
      {"[] [ ] [x y]", "[] [ [] [x y[]"},
      {"[a]b[c]", "[a[]b[c[]"},
      {"[\xc3\xa9]", "[\xc3\xa9]"},  // not in the tag characters: no tag either
      {"no brackets", "no brackets"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escape(c.in), c.want) << c.in;
    EXPECT_EQ(stripMarkup(escape(c.in)), c.in) << c.in;
  }
  const char* sheet = "[green]ok[-] [white] vless://x#[phone]";
  EXPECT_EQ(stripMarkup(escape(sheet)), sheet);
}

}  // namespace
}  // namespace vorn::tk
