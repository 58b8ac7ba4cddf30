// Helpers for widget tests: draw a widget alone into a canvas.
#pragma once

#include <string>

#include "ui/tk/canvas.h"
#include "ui/tk/widget.h"

namespace vorn::tk {

inline Canvas renderCanvas(Widget& w, int width, int height, bool focused = true) {
  Canvas canvas(width, height);
  w.setFocused(focused);
  w.setRect(canvas.bounds());
  w.draw(canvas);
  w.drawOverlay(canvas);
  return canvas;
}

// The screen as text, one line per row, trailing spaces removed.
inline std::string render(Widget& w, int width, int height, bool focused = true) {
  return renderCanvas(w, width, height, focused).text();
}

inline Key key(Key::Code code) { return Key{code, 0}; }
inline Key rune(char32_t r) { return Key{Key::Rune, r}; }

}  // namespace vorn::tk
