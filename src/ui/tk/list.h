// A list of items, each a main text and an optional secondary text below
// it, with an optional shortcut key. Up/Down move; Enter, the shortcut or a
// click runs the item; Esc runs the done callback; the wheel scrolls.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/tk/widget.h"

namespace vorn::tk {

class List : public Widget {
 public:
  // shortcut 0 = none. Texts may carry colour tags.
  List& addItem(std::string main, std::string secondary, char32_t shortcut,
                std::function<void()> selected);
  List& showSecondaryText(bool on);
  void setCurrentItem(int index);
  int currentItem() const { return current_; }
  int itemCount() const { return static_cast<int>(items_.size()); }
  void setDoneFunc(std::function<void()> f) { done_ = std::move(f); }

  bool handleKey(const Key& key) override;
  bool handleMouse(const Mouse& mouse) override;

 protected:
  void drawContent(Canvas& canvas, const Rect& inner) override;

 private:
  struct Item {
    std::string main;
    std::string secondary;
    char32_t shortcut;
    std::function<void()> selected;
  };
  int rowsPerItem() const { return showSecondary_ ? 2 : 1; }
  void run(int index);

  std::vector<Item> items_;
  bool showSecondary_ = true;
  int current_ = 0;
  int offset_ = 0;  // first item shown
  int pageItems_ = 1;
  std::function<void()> done_;
};

}  // namespace vorn::tk
