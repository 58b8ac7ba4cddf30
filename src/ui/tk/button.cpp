/*
 * Runs one callback for Enter and a left click, and hands Tab, Backtab and Esc to another. Both
 * handlers return whether they consumed the input. Painting is left to a free function that needs
 * no Button.
 */
#include "ui/tk/button.h"

#include <algorithm>

#include "ui/tk/cell_width.h"
#include "ui/tk/theme.h"

namespace vorn::tk {

Button::Button(std::string label, std::function<void()> selected)
    : label_(std::move(label)), selected_(std::move(selected)) {}

bool Button::handleKey(const Key& key) {
  switch (key.code) {
    case Key::Enter:
      if (selected_) selected_();
      return true;
    case Key::Tab:
    case Key::Backtab:
    case Key::Esc:
      // With no exit callback set, the key counts as unhandled.
      if (!exit_) return false;
      exit_(key.code);
      return true;
    default:
      return false;
  }
}

bool Button::handleMouse(const Mouse& mouse) {
  if (mouse.action != Mouse::LeftClick) return false;
  if (selected_) selected_();
  return true;
}

void Button::drawContent(Canvas& canvas, const Rect& inner) {
  drawButton(canvas, inner, label_, hasFocus());
}

void drawButton(Canvas& canvas, const Rect& area, const std::string& label, bool focused) {
  Style style = focused ? theme::buttonFocused : theme::button;
  canvas.fill(area, U' ', style);
  int width = std::min(textWidth(label), area.width);
  // A 4-cell label in a 10-cell area starts 3 cells in; one too wide starts at the left edge and
  // is cut.
  canvas.print(area.x + (area.width - width) / 2, area.y + (area.height - 1) / 2, label, style,
               area.width);
}

}  // namespace vorn::tk
