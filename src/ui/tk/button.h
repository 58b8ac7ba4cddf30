// A one-row button: Enter or a click runs its callback.
#pragma once

#include <functional>
#include <string>

#include "ui/tk/widget.h"

namespace vorn::tk {

class Button : public Widget {
 public:
  Button(std::string label, std::function<void()> selected);

  const std::string& label() const { return label_; }
  // Tab, Backtab and Esc on the button, so a screen can move the focus on.
  void setExitFunc(std::function<void(Key::Code)> f) { exit_ = std::move(f); }

  bool handleKey(const Key& key) override;
  bool handleMouse(const Mouse& mouse) override;

 protected:
  void drawContent(Canvas& canvas, const Rect& inner) override;

 private:
  std::string label_;
  std::function<void()> selected_;
  std::function<void(Key::Code)> exit_;
};

// Draws a button label centred in `area` in the button style.
void drawButton(Canvas& canvas, const Rect& area, const std::string& label, bool focused);

}  // namespace vorn::tk
