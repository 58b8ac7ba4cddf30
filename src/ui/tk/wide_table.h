// A table wider than its view: Left and Right scroll it sideways rather
// than let its last columns fall off the edge, and an arrow in the heading
// row says more is there.
#pragma once

#include "ui/tk/table.h"

namespace vorn::tk {

class WideTable : public Table {
 public:
  static constexpr int scrollStep = 8;  // columns per Left or Right

  bool handleKey(const Key& key) override;

 protected:
  void drawContent(Canvas& canvas, const Rect& inner) override;

 private:
  // Every column at the width of its widest cell, one cell between columns.
  int naturalWidth() const;

  int offset_ = 0;  // first column of cells shown
};

}  // namespace vorn::tk
