// A form of drop-downs, input fields and buttons, one item per row and the
// buttons in a row below. Tab/Down and Backtab/Up move between items, in a
// ring; Enter on a field moves on, on a drop-down opens it, on a button runs
// it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/tk/widget.h"

namespace vorn::tk {

class FormItem;

class Form : public Widget {
 public:
  Form();
  ~Form() override;

  Form& addDropDown(std::string label, std::vector<std::string> options, int initial,
                    std::function<void(int index, const std::string& option)> picked);
  // A field holds at most `maxBytes` bytes of UTF-8 and drops what is typed
  // or pasted beyond that.
  Form& addInputField(std::string label, std::size_t maxBytes,
                      std::function<void(const std::string& text)> changed);
  // Shows one '*' per character.
  Form& addPasswordField(std::string label, std::size_t maxBytes,
                         std::function<void(const std::string& text)> changed);
  Form& addButton(std::string label, std::function<void()> selected);

  // The focused item: fields first, in order, then buttons.
  int focusedItem() const { return current_; }
  void setFocusedItem(int index);

  bool handleKey(const Key& key) override;
  bool handleMouse(const Mouse& mouse) override;
  void drawOverlay(Canvas& canvas) override;
  bool overlayAt(int x, int y) const override;
  void setFocused(bool on) override;

 protected:
  void drawContent(Canvas& canvas, const Rect& inner) override;

 private:
  struct FormButton {
    std::string label;
    std::function<void()> selected;
    Rect area;
  };
  int itemCount() const;
  void move(int step);
  FormItem* currentField() const;

  std::vector<std::unique_ptr<FormItem>> fields_;
  std::vector<FormButton> buttons_;
  int current_ = 0;
};

}  // namespace vorn::tk
