// A centred dialog with text and a row of buttons, drawn over a blank
// screen. Left/Right/Tab/Backtab move between buttons; Enter or a click
// picks one; Esc gives -1 and "". Text taller than the screen scrolls with
// Up/Down, Page Up/Down, Home/End and the wheel.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/tk/markup.h"
#include "ui/tk/widget.h"

namespace vorn::tk {

class Modal : public Widget {
 public:
  Modal();
  // Colour tags allowed; wrapped, each paragraph centred as a block.
  Modal& setText(std::string text);
  Modal& addButtons(std::vector<std::string> labels);
  Modal& setDoneFunc(std::function<void(int index, const std::string& label)> f);
  // The button Enter picks until another is chosen (the first by default).
  Modal& setFocusedButton(int index);
  int focusedButton() const { return current_; }

  bool handleKey(const Key& key) override;
  bool handleMouse(const Mouse& mouse) override;

 protected:
  void drawContent(Canvas& canvas, const Rect& inner) override;

 private:
  void pick(int index);
  bool scroll(Key::Code code);
  void drawRows(Canvas& canvas, const std::vector<StyledText>& rows, const Rect& inside) const;
  void drawButtons(Canvas& canvas, const Rect& inside, int buttonsWidth);

  std::string text_;
  std::vector<std::string> buttons_;
  std::vector<Rect> buttonAreas_;
  int current_ = 0;
  int scroll_ = 0;
  int shownRows_ = 1;  // text rows shown at the last draw
  int maxScroll_ = 0;
  std::function<void(int, const std::string&)> done_;
};

}  // namespace vorn::tk
