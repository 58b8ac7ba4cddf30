// A centred dialog with text and a row of buttons, drawn over a blank
// screen. Left/Right/Tab/Backtab move between buttons; Enter or a click
// picks one; Esc gives -1 and "".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/tk/widget.h"

namespace vorn::tk {

class Modal : public Widget {
 public:
  Modal();
  Modal& setText(std::string text);  // colour tags allowed; wrapped, each paragraph centred as a block
  Modal& addButtons(std::vector<std::string> labels);
  Modal& setDoneFunc(std::function<void(int index, const std::string& label)> f);
  int focusedButton() const { return current_; }

  bool handleKey(const Key& key) override;
  bool handleMouse(const Mouse& mouse) override;

 protected:
  void drawContent(Canvas& canvas, const Rect& inner) override;

 private:
  void pick(int index);

  std::string text_;
  std::vector<std::string> buttons_;
  std::vector<Rect> buttonAreas_;
  int current_ = 0;
  std::function<void(int, const std::string&)> done_;
};

}  // namespace vorn::tk
