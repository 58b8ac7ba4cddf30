#include "base/terminal_text.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(TerminalSafe, EscapesWhatCouldSteerTheTerminal) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text, \"quotes\" and \\ stay", "plain text, \"quotes\" and \\ stay"},
      {"\x1b]0;owned\x07title", "\\x1b]0;owned\\x07title"},
      {"row\r\nforged\tcell", "row\\r\\nforged\\tcell"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\u009b31m"},
      {"bidi \xe2\x80\xae"
       "txt",
       "bidi \\u202etxt"},
      {"bad \xff utf8", "bad \\xff utf8"},
      {"Zoë 東京", "Zoë 東京"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminalSafe(c.in), c.out) << c.in;
}

TEST(TerminalSafe, ShortensAtACharacterBoundary) {
  EXPECT_EQ(terminalSafe("abcdef", 6), "abcdef");
  EXPECT_EQ(terminalSafe("abcdefg", 6), "abcdef...");
  EXPECT_EQ(terminalSafe("ab東京", 4), "ab...");  // never half a character
  EXPECT_EQ(terminalSafe("ab\x1b", 4), "ab...");  // never half an escape
  EXPECT_EQ(terminalSafe(std::string(100000, 'x'), 1000).size(), 1003u);
}

}  // namespace
}  // namespace vorn
