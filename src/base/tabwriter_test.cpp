#include "base/tabwriter.h"

#include <sstream>

#include <gtest/gtest.h>

#include "base/error.h"

namespace vorn {
namespace {

std::string tabulate(std::string_view text, std::size_t minWidth = 0, std::size_t padding = 2) {
  std::ostringstream out;
  TabWriter writer(out, minWidth, padding);
  writer.write(text);
  writer.flush();
  return out.str();
}

TEST(TabWriter, Layouts) {
  struct Case {
    const char* input;
    const char* want;
  };
  const Case cases[] = {
      // Every column but the last is padded to its widest cell plus two.
      {"ID\tTYPE\tIP\nabc\tt3.micro\t-\n", "ID   TYPE      IP\nabc  t3.micro  -\n"},
      // Empty cells still take the padding.
      {"a\t\tc\nbb\t\tdd\n", "a     c\nbb    dd\n"},
      // A line with fewer cells ends the column blocks it does not reach.
      {"a\tb\naaaa\naa\tbbbbb\tc\nx\ty\tz\n", "a  b\naaaa\naa  bbbbb  c\nx   y      z\n"},
      // Text after the last newline is written without one.
      {"a\tb\nccc\td", "a    b\nccc  d"},
      // Widths count code points, not bytes.
      {"\xc3\xa9\tx\nab\ty\n", "\xc3\xa9   x\nab  y\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tabulate(c.input), c.want) << c.input;
}

TEST(TabWriter, MinimumWidth) {
  EXPECT_EQ(tabulate("a\tb\tc", 8, 1), "a       b       c");
  EXPECT_EQ(tabulate("abcdefgh\tb\n", 4, 1), "abcdefgh b\n");
}

TEST(TabWriter, WritesArriveWhole) {
  std::ostringstream out;
  TabWriter writer(out, 0, 2);
  writer.write("ab\tc");
  writer.write("d\te\nf");
  writer.write("\tg\n");
  EXPECT_EQ(out.str(), "");
  writer.flush();
  EXPECT_EQ(out.str(), "ab  cd  e\nf   g\n");
}

TEST(TabWriter, StreamFailureIsAnError) {
  std::ostringstream out;
  out.setstate(std::ios::badbit);
  TabWriter writer(out, 0, 2);
  writer.write("a\tb\n");
  EXPECT_THROW(writer.flush(), Error);
}

}  // namespace
}  // namespace vorn
