#include "ui/tk/wide_table.h"

#include <algorithm>

#include "ui/tk/cell_width.h"
#include "ui/tk/theme.h"

namespace vorn::tk {

bool WideTable::handleKey(const Key& key) {
  if (key.code == Key::Left) {
    offset_ = std::max(offset_ - scrollStep, 0);
    return true;
  }
  if (key.code == Key::Right) {
    offset_ += scrollStep;  // bounded at the next draw, which knows the width
    return true;
  }
  return Table::handleKey(key);
}

int WideTable::naturalWidth() const {
  int width = 0;
  for (int column = 0;; ++column) {
    int widest = -1;
    for (int row = 0; row < rowCount(); ++row) {
      if (const TableCell* c = cell(row, column)) widest = std::max(widest, textWidth(c->text));
    }
    if (widest < 0) return std::max(width - 1, 0);
    width += widest + 1;
  }
}

// Draws the whole table off screen at its natural width, then shows the
// part from offset_ on.
void WideTable::drawContent(Canvas& canvas, const Rect& inner) {
  int width = naturalWidth();
  if (width <= inner.width) {
    offset_ = 0;
    Table::drawContent(canvas, inner);
    return;
  }
  offset_ = std::clamp(offset_, 0, width - inner.width);
  Canvas whole(inner.x + width, inner.y + inner.height);
  Table::drawContent(whole, {inner.x, inner.y, width, inner.height});
  for (int y = inner.y; y < inner.y + inner.height; ++y) {
    for (int x = 0; x < inner.width; ++x) {
      const Cell& c = whole.at(inner.x + offset_ + x, y);
      if (c.rune != 0) canvas.put(inner.x + x, y, c.rune, c.style);
    }
  }
  if (offset_ > 0) canvas.put(inner.x, inner.y, U'◀', theme::shortcut);
  if (offset_ + inner.width < width) {
    canvas.put(inner.x + inner.width - 1, inner.y, U'▶', theme::shortcut);
  }
}

}  // namespace vorn::tk
