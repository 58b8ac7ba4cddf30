// Lays its items out in a row (side by side) or a column (stacked): fixed
// items take their size, the others share what is left by proportion.
#pragma once

#include <vector>

#include "ui/tk/widget.h"

namespace vorn::tk {

class Flex : public Widget {
 public:
  enum Direction { Row /* items side by side */, Column /* items stacked */ };
  explicit Flex(Direction d) : direction_(d) {}
  // fixedSize > 0: that many cells; else `proportion` shares of what is left.
  // `focus`: the item that takes the focus when the flex is given it.
  Flex& addItem(WidgetPtr item, int fixedSize, int proportion, bool focus);

  Widget* focusTarget() override;
  Widget* widgetAt(int x, int y) override;
  bool shows(const Widget* w) const override;
  bool takeFocusRequest() override;

 protected:
  void drawContent(Canvas& canvas, const Rect& inner) override;

 private:
  struct Item {
    WidgetPtr widget;
    int fixed;
    int proportion;
    bool focus;
  };
  Direction direction_;
  std::vector<Item> items_;
};

}  // namespace vorn::tk
