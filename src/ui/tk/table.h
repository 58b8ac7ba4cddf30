// A table of cells with fixed header rows and whole-row selection. Columns
// are as wide as their widest cell; spare width goes to columns with an
// expansion, in proportion. Up/Down/PgUp/PgDn/Home/End move the selection
// over selectable rows; Enter or a click runs the selected callback; Esc,
// Tab and Backtab run the done callback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/tk/widget.h"

namespace vorn::tk {

struct TableCell {
  std::string text;
  Color color = Color::Default;
  int expansion = 0;  // >0: takes a share of the spare width
  bool selectable = true;
};

class Table : public Widget {
 public:
  void setCell(int row, int column, TableCell cell);
  const TableCell* cell(int row, int column) const;
  void removeRow(int row);
  int rowCount() const { return static_cast<int>(rows_.size()); }
  void setFixed(int rows, int columns);         // rows that never scroll away
  void setSelectable(bool rows, bool columns);  // (true, false): whole rows
  void setBordersBetweenCells(bool on) { borders_ = on; }
  void setSelectedFunc(std::function<void(int row, int column)> f) { selected_ = std::move(f); }
  void setDoneFunc(std::function<void(Key::Code)> f) { done_ = std::move(f); }
  void setSelectionChangedFunc(std::function<void(int row)> f) { changed_ = std::move(f); }
  // The selected row, or -1 when no row can be selected.
  int selectedRow() const;
  void select(int row);

  bool handleKey(const Key& key) override;
  bool handleMouse(const Mouse& mouse) override;

 protected:
  void drawContent(Canvas& canvas, const Rect& inner) override;

 private:
  void setSelectedRow(int row);
  bool rowSelectable(int row) const;
  int nextSelectable(int from, int step) const;
  std::vector<int> columnWidths(int width) const;
  void moveSelection(int step);
  int rowAt(int y) const;

  std::vector<std::vector<TableCell>> rows_;
  int fixedRows_ = 0;
  bool selectRows_ = false;
  bool borders_ = false;
  int selectedRow_ = -1;
  int offset_ = 0;  // first scrolling row shown
  Rect lastInner_;
  std::function<void(int, int)> selected_;
  std::function<void(Key::Code)> done_;
  std::function<void(int)> changed_;
};

}  // namespace vorn::tk
