#include "ui/tk/table.h"

#include <algorithm>

#include "ui/tk/cell_width.h"
#include "ui/tk/navigation.h"
#include "ui/tk/theme.h"

namespace vorn::tk {

void Table::setCell(int row, int column, TableCell cell) {
  if (row < 0 || column < 0) return;
  if (row >= rowCount()) rows_.resize(row + 1);
  auto& cells = rows_[row];
  if (column >= static_cast<int>(cells.size())) cells.resize(column + 1);
  cells[column] = std::move(cell);
  if (selectedRow_ < 0) setSelectedRow(nextSelectable(0, 1));
}

const TableCell* Table::cell(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0) return nullptr;
  const auto& cells = rows_[row];
  return column < static_cast<int>(cells.size()) ? &cells[column] : nullptr;
}

void Table::removeRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  rows_.erase(rows_.begin() + row);
  if (selectedRow_ >= rowCount() || !rowSelectable(selectedRow_)) {
    int below = nextSelectable(std::min(selectedRow_, rowCount() - 1), -1);
    setSelectedRow(below >= 0 ? below : nextSelectable(0, 1));
  }
}

void Table::setFixed(int rows, int) { fixedRows_ = std::max(rows, 0); }

void Table::setSelectable(bool rows, bool) {
  selectRows_ = rows;
  setSelectedRow(rows ? nextSelectable(0, 1) : -1);
}

void Table::setSelectedRow(int row) {
  if (row == selectedRow_) return;
  selectedRow_ = row;
  if (changed_) changed_(row);
}

// A row can be selected when it has a selectable cell.
bool Table::rowSelectable(int row) const {
  if (!selectRows_ || row < 0 || row >= rowCount()) return false;
  return std::any_of(rows_[row].begin(), rows_[row].end(),
                     [](const TableCell& c) { return c.selectable; });
}

// The first selectable row from `from` on, stepping by `step`; -1 if none.
int Table::nextSelectable(int from, int step) const {
  for (int row = from; row >= 0 && row < rowCount(); row += step) {
    if (rowSelectable(row)) return row;
  }
  return -1;
}

int Table::selectedRow() const { return rowSelectable(selectedRow_) ? selectedRow_ : -1; }

void Table::select(int row) {
  if (rowSelectable(row)) setSelectedRow(row);
}

void Table::moveSelection(int step) {
  if (selectedRow_ < 0) return;
  int target = std::clamp(selectedRow_ + step, 0, std::max(rowCount() - 1, 0));
  int dir = step > 0 ? 1 : -1;
  int found = nextSelectable(target, dir);
  if (found < 0) found = nextSelectable(target, -dir);
  if (found >= 0) setSelectedRow(found);
}

bool Table::handleKey(const Key& key) {
  int page = std::max(lastInner_.height - fixedRows_, 1);
  if (std::optional<int> step = verticalStep(key.code, page, rowCount())) {
    moveSelection(*step);
    return true;
  }
  switch (key.code) {
    case Key::Enter:
      if (selected_ && selectedRow() >= 0) selected_(selectedRow_, 0);
      return true;
    case Key::Esc:
    case Key::Tab:
    case Key::Backtab:
      if (done_) done_(key.code);
      return true;
    default:
      return false;
  }
}

// The data row shown at screen row y, or -1.
int Table::rowAt(int y) const {
  int line = y - lastInner_.y;
  if (line < 0 || line >= lastInner_.height) return -1;
  int fixed = std::min(fixedRows_, rowCount());
  int row = line < fixed ? line : offset_ + line - fixed;
  return row < rowCount() ? row : -1;
}

bool Table::handleMouse(const Mouse& mouse) {
  switch (mouse.action) {
    case Mouse::WheelUp:
      moveSelection(-1);
      return true;
    case Mouse::WheelDown:
      moveSelection(1);
      return true;
    case Mouse::LeftClick: {
      int row = rowAt(mouse.y);
      if (!rowSelectable(row)) return true;
      setSelectedRow(row);
      if (selected_) selected_(row, 0);
      return true;
    }
  }
  return false;
}

// Natural widths (widest cell plus a gap), then the spare width shared by
// the columns' expansions.
std::vector<int> Table::columnWidths(int width) const {
  std::vector<int> widths;
  std::vector<int> expansion;
  for (const auto& cells : rows_) {
    if (cells.size() > widths.size()) widths.resize(cells.size()), expansion.resize(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c) {
      widths[c] = std::max(widths[c], textWidth(cells[c].text));
      expansion[c] = std::max(expansion[c], cells[c].expansion);
    }
  }
  int used = 0;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    if (c + 1 < widths.size()) widths[c] += 1;  // the gap, or the line between cells
    used += widths[c];
  }
  int spare = width - used, shares = 0;
  for (int e : expansion) shares += e;
  if (spare <= 0 || shares == 0) return widths;
  int given = 0, sharesSoFar = 0;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    sharesSoFar += expansion[c];
    int upTo = spare * sharesSoFar / shares;
    widths[c] += upTo - given;
    given = upTo;
  }
  return widths;
}

void Table::drawContent(Canvas& canvas, const Rect& inner) {
  lastInner_ = inner;
  int fixed = std::min(fixedRows_, rowCount());
  int visible = std::max(inner.height - fixed, 0);
  if (selectedRow_ >= fixed && visible > 0) {
    offset_ = std::clamp(offset_, std::max(selectedRow_ - visible + 1, fixed), selectedRow_);
  }
  offset_ = std::clamp(offset_, fixed, std::max(rowCount() - visible, fixed));
  std::vector<int> widths = columnWidths(inner.width);
  for (int line = 0; line < inner.height; ++line) {
    int row = line < fixed ? line : offset_ + line - fixed;
    if (row >= rowCount()) break;
    int y = inner.y + line;
    bool selected = row == selectedRow();
    Style highlight = hasFocus() ? theme::selected : theme::selectedUnfocused;
    if (selected) canvas.fill({inner.x, y, inner.width, 1}, U' ', highlight);
    int x = inner.x;
    for (std::size_t c = 0; c < rows_[row].size() && x < inner.x + inner.width; ++c) {
      const TableCell& cell = rows_[row][c];
      Style style = selected ? highlight : Style{cell.color};
      int room = c + 1 < widths.size() ? widths[c] - 1 : widths[c];
      canvas.print(x, y, cell.text, style, std::max(room, 0));
      if (borders_ && c + 1 < widths.size()) canvas.put(x + widths[c] - 1, y, U'│', theme::border);
      x += widths[c];
    }
  }
}

}  // namespace vorn::tk
