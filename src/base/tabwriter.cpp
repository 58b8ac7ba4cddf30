#include "base/tabwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "base/error.h"
#include "base/utf8.h"

namespace vorn {

namespace {

std::size_t runeCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += utf8::decode(text, pos).width) ++count;
  return count;
}

}  // namespace

TabWriter::TabWriter(std::ostream& out, std::size_t minWidth, std::size_t padding)
    : out_(out), minWidth_(minWidth), padding_(padding) {}

void TabWriter::write(std::string_view text) { pending_.append(text); }

void TabWriter::flush() {
  lines_.clear();
  std::size_t start = 0;
  for (;;) {
    std::size_t end = pending_.find('\n', start);
    std::string_view line =
        std::string_view(pending_).substr(start, end == std::string::npos ? end : end - start);
    Line cells;
    std::size_t cellStart = 0;
    for (;;) {
      std::size_t tab = line.find('\t', cellStart);
      std::string_view text =
          line.substr(cellStart, tab == std::string_view::npos ? tab : tab - cellStart);
      cells.push_back({std::string(text), runeCount(text)});
      if (tab == std::string_view::npos) break;
      cellStart = tab + 1;
    }
    lines_.push_back(std::move(cells));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  pending_.clear();
  format(0, lines_.size());
  lines_.clear();
  out_.flush();
  if (!out_) {
    int err = errno;
    std::string message = fmt::format("write: {}", err ? std::strerror(err) : "stream failed");
    throw err == EPIPE ? Error::brokenPipe(message) : Error(message);
  }
}

// Go's algorithm: a column block is a run of adjacent lines that all have a
// cell in the current column; its width is fixed before the columns to its
// right are laid out, recursively.
void TabWriter::format(std::size_t line0, std::size_t line1) {
  std::size_t column = widths_.size();
  for (std::size_t i = line0; i < line1; ++i) {
    if (column + 1 >= lines_[i].size()) continue;
    writeLines(line0, i);
    line0 = i;
    std::size_t width = minWidth_;
    for (; i < line1 && column + 1 < lines_[i].size(); ++i) {
      width = std::max(width, lines_[i][column].width + padding_);
    }
    widths_.push_back(width);
    format(line0, i);
    widths_.pop_back();
    line0 = i;
  }
  writeLines(line0, line1);
}

void TabWriter::writeLines(std::size_t line0, std::size_t line1) {
  for (std::size_t i = line0; i < line1; ++i) {
    const Line& line = lines_[i];
    for (std::size_t j = 0; j < line.size(); ++j) {
      out_ << line[j].text;
      if (j < widths_.size()) out_ << std::string(widths_[j] - line[j].width, ' ');
    }
    // The text after the last newline is an unfinished line.
    if (i + 1 < lines_.size()) out_ << '\n';
  }
}

}  // namespace vorn
