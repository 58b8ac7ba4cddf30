// Aligns tab-separated cells into columns the way Go's text/tabwriter does
// with a space as the padding character and no flags: a cell is text ended
// by a tab, the text after a line's last tab is not part of any column, and
// each column of a block of adjacent lines is as wide as its widest cell
// (counted in code points) plus the padding, but at least the minimum width.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

class TabWriter {
 public:
  TabWriter(std::ostream& out, std::size_t minWidth, std::size_t padding);

  // Buffers `text`; nothing reaches the stream before flush().
  void write(std::string_view text);
  // Writes the aligned text and flushes the stream. Throws Error when the
  // stream fails, of kind brokenPipe when its reader has gone.
  void flush();

 private:
  struct Cell {
    std::string text;
    std::size_t width;
  };
  using Line = std::vector<Cell>;

  void format(std::size_t line0, std::size_t line1);
  void writeLines(std::size_t line0, std::size_t line1);

  std::ostream& out_;
  std::size_t minWidth_;
  std::size_t padding_;
  std::string pending_;
  std::vector<Line> lines_;
  std::vector<std::size_t> widths_;
};

}  // namespace vorn
