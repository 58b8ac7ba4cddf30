#include "ui/tk/text_layout.h"

#include "ui/tk/cell_width.h"

namespace vorn::tk {

namespace {

constexpr int tabSize = 4;

// One logical line with its tabs expanded.
StyledText expandTabs(StyledText::const_iterator begin, StyledText::const_iterator end) {
  StyledText line;
  int column = 0;
  for (auto it = begin; it != end; ++it) {
    if (it->rune == U'\t') {
      do {
        line.push_back({U' ', it->color});
        ++column;
      } while (column % tabSize != 0);
      continue;
    }
    line.push_back(*it);
    column += runeWidth(it->rune);
  }
  return line;
}

// Splits one logical line into rows of at most `width` cells.
void wrapLine(const StyledText& line, int width, bool words, std::vector<StyledText>& rows) {
  std::size_t start = 0;
  while (true) {
    int used = 0;
    std::size_t end = start;
    std::size_t lastBreak = start;  // just after the last space that fits
    while (end < line.size()) {
      int w = runeWidth(line[end].rune);
      if (used + w > width && end > start) break;
      used += w;
      if (line[end].rune == U' ') lastBreak = end + 1;
      ++end;
    }
    if (end == line.size()) {
      rows.emplace_back(line.begin() + start, line.end());
      return;
    }
    // Spaces that would start the next row stay at the end of this one.
    if (words && line[end].rune == U' ') {
      while (end < line.size() && line[end].rune == U' ') ++end;
      lastBreak = end;
    }
    if (words && lastBreak > start) end = lastBreak;
    rows.emplace_back(line.begin() + start, line.begin() + end);
    start = end;
    if (start == line.size()) return;
  }
}

}  // namespace

std::vector<StyledText> layoutText(const StyledText& text, int width, Wrap wrap) {
  std::vector<StyledText> rows;
  auto lineStart = text.begin();
  while (true) {
    auto lineEnd = lineStart;
    while (lineEnd != text.end() && lineEnd->rune != U'\n') ++lineEnd;
    StyledText line = expandTabs(lineStart, lineEnd);
    if (wrap == Wrap::None || width <= 0) {
      rows.push_back(std::move(line));
    } else {
      wrapLine(line, width, wrap == Wrap::Word, rows);
    }
    if (lineEnd == text.end()) break;
    lineStart = lineEnd + 1;
  }
  return rows;
}

int rowWidth(const StyledText& row) {
  int width = 0;
  for (const StyledRune& r : row) width += runeWidth(r.rune);
  return width;
}

}  // namespace vorn::tk
