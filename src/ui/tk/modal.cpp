/*
 * Draws a centred dialog with text and a row of buttons, and reports the chosen button through one
 * callback. drawContent() does the layout on each draw: it wraps the text, limits the scroll
 * position and then lets drawRows() and drawButtons() fill the box. It leaves behind the visible
 * row count, the scroll limit and the button areas, and scrolling and clicks work from those. They
 * therefore act on the dialog as last drawn.
 */
#include "ui/tk/modal.h"

#include <algorithm>

#include "ui/tk/button.h"
#include "ui/tk/cell_width.h"
#include "ui/tk/markup.h"
#include "ui/tk/navigation.h"
#include "ui/tk/text_layout.h"
#include "ui/tk/theme.h"

namespace vorn::tk {

namespace {

constexpr int buttonPadding = 2;
constexpr int buttonGap = 2;
constexpr int maxTextWidth = 60;

// Measures a button for both the row total and its placement, so the two agree: "OK" takes 2 + 2 *
// 2 = 6 cells.
int buttonWidth(const std::string& label) { return textWidth(label) + 2 * buttonPadding; }

}  // namespace

Modal::Modal() = default;

Modal& Modal::setText(std::string text) {
  text_ = std::move(text);
  return *this;
}

Modal& Modal::addButtons(std::vector<std::string> labels) {
  for (std::string& l : labels) buttons_.push_back(std::move(l));
  return *this;
}

Modal& Modal::setDoneFunc(std::function<void(int, const std::string&)> f) {
  done_ = std::move(f);
  return *this;
}

Modal& Modal::setFocusedButton(int index) {
  current_ = index;
  return *this;
}

// An index outside the buttons is reported as -1 with an empty label, which is how Esc says that
// none was chosen.
void Modal::pick(int index) {
  if (!done_) return;
  if (index < 0 || index >= static_cast<int>(buttons_.size())) {
    done_(-1, "");
  } else {
    done_(index, buttons_[index]);
  }
}

bool Modal::handleKey(const Key& key) {
  int count = static_cast<int>(buttons_.size());
  switch (key.code) {
    case Key::Left:
    case Key::Backtab:
      // Adding count first keeps the left operand from going negative: with 3 buttons, 0 becomes
      // (0 + 3 - 1) % 3 = 2.
      if (count > 0) current_ = (current_ + count - 1) % count;
      return true;
    case Key::Right:
    case Key::Tab:
      if (count > 0) current_ = (current_ + 1) % count;
      return true;
    case Key::Enter:
      if (count > 0) pick(current_);
      return true;
    case Key::Esc:
      pick(-1);
      return true;
    default:
      return scroll(key.code);
  }
}

bool Modal::scroll(Key::Code code) {
  std::optional<int> step = verticalStep(code, shownRows_, maxScroll_);
  if (step) scroll_ = std::clamp(scroll_ + *step, 0, maxScroll_);
  return step.has_value();
}

bool Modal::handleMouse(const Mouse& mouse) {
  if (mouse.action == Mouse::WheelUp) return scroll(Key::Up);
  if (mouse.action == Mouse::WheelDown) return scroll(Key::Down);
  if (mouse.action != Mouse::LeftClick) return false;
  for (std::size_t i = 0; i < buttonAreas_.size(); ++i) {
    if (buttonAreas_[i].contains(mouse.x, mouse.y)) {
      current_ = static_cast<int>(i);
      pick(current_);
      return true;
    }
  }
  return false;
}

// The dialog is sized to its text and buttons, within the screen, and drawn
// in the middle of this widget's (full-screen) rectangle; the rest is blank.
// Text taller than the screen scrolls, so the buttons always show.
void Modal::drawContent(Canvas& canvas, const Rect& full) {
  int buttonsWidth = 0;
  for (const std::string& b : buttons_) buttonsWidth += buttonWidth(b) + buttonGap;
  // Takes off the gap after the last button; with no buttons the -2 becomes 0.
  buttonsWidth = std::max(buttonsWidth - buttonGap, 0);

  StyledText text = parseMarkup(text_);
  int widest = 0;
  for (const StyledText& row : layoutText(text, 0, Wrap::None)) {
    widest = std::max(widest, rowWidth(row));
  }
  // Four columns go to the borders and a blank on each side. On an 80-column screen a 90-cell line
  // gives min(90, 60, 76) = 60.
  int textRoom =
      std::max(std::min({std::max(widest, buttonsWidth), maxTextWidth, full.width - 4}), 1);
  std::vector<StyledText> rows = layoutText(text, textRoom, Wrap::Word);
  // Trailing spaces would push the centred text to the left. A row of nothing but spaces becomes
  // empty here and so separates blocks in drawRows().
  for (StyledText& row : rows) {
    while (!row.empty() && row.back().rune == U' ') row.pop_back();
  }
  int rowCount = static_cast<int>(rows.size());
  int buttonRows = buttons_.empty() ? 0 : 2;
  shownRows_ = std::min(rowCount, std::max(full.height - 2 - buttonRows, 1));
  maxScroll_ = std::max(rowCount - shownRows_, 0);
  // The text or the screen may have shrunk since the last draw.
  scroll_ = std::clamp(scroll_, 0, maxScroll_);

  int width = std::max(textRoom, buttonsWidth) + 4;
  int height = shownRows_ + 2 + buttonRows;
  Rect box{full.x + (full.width - width) / 2, full.y + (full.height - height) / 2, width, height};
  box.x = std::max(box.x, full.x);
  box.y = std::max(box.y, full.y);
  drawBox(canvas, box, "", true);
  if (scroll_ > 0) canvas.put(box.x + box.width - 1, box.y + 1, U'▲', theme::shortcut);
  if (scroll_ < maxScroll_) {
    canvas.put(box.x + box.width - 1, box.y + shownRows_, U'▼', theme::shortcut);
  }

  Rect inside{box.x + 2, box.y + 1, box.width - 4, box.height - 2};
  // Set after the box is drawn, since it excludes the border, and kept to the end because
  // drawButtons() reads it.
  Canvas::Clip clip(canvas, inside);
  drawRows(canvas, rows, inside);
  drawButtons(canvas, inside, buttonsWidth);
}

// Each paragraph is centred as a block, so lines aligned with spaces
// ("Region:   ...", "Size:     ...") stay aligned.
void Modal::drawRows(Canvas& canvas, const std::vector<StyledText>& rows,
                     const Rect& inside) const {
  int rowCount = static_cast<int>(rows.size());
  for (int first = 0; first < rowCount;) {
    int end = first;
    int blockWidth = 0;
    for (; end < rowCount && !rows[end].empty(); ++end) {
      blockWidth = std::max(blockWidth, rowWidth(rows[end]));
    }
    // blockWidth covers hidden rows too, so a block keeps its column while scrolling.
    for (int i = std::max(first, scroll_); i < std::min(end, scroll_ + shownRows_); ++i) {
      int x = inside.x + (inside.width - blockWidth) / 2;
      for (const StyledRune& r : rows[i]) {
        canvas.put(x, inside.y + i - scroll_, r.rune, Style{r.color});
        x += runeWidth(r.rune);
      }
    }
    first = end + 1;
  }
}

void Modal::drawButtons(Canvas& canvas, const Rect& inside, int buttonsWidth) {
  buttonAreas_.clear();
  int x = inside.x + (inside.width - buttonsWidth) / 2;
  int y = inside.y + shownRows_ + 1;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    Rect area{x, y, buttonWidth(buttons_[i]), 1};
    drawButton(canvas, area, buttons_[i], static_cast<int>(i) == current_);
    // Cut to the clip so that a hidden part takes no clicks; an area is stored for each button
    // regardless, keeping indexes in step with buttons_.
    buttonAreas_.push_back(intersect(area, canvas.clip()));
    x += area.width + buttonGap;
  }
}

}  // namespace vorn::tk
