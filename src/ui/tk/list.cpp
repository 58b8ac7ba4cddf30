/*
 * Keeps a current item and a scroll offset over a list of items, and draws the part that fits.
 * Keys, clicks and the wheel change the current item through setCurrentItem(), and run() also
 * calls the item's callback. The view catches up when drawContent() next moves the offset. That
 * draw also records the page size handed to verticalStep(), and clicks are mapped with the offset
 * it left.
 */
#include "ui/tk/list.h"

#include <algorithm>

#include "base/utf8.h"
#include "ui/tk/cell_width.h"
#include "ui/tk/markup.h"
#include "ui/tk/navigation.h"
#include "ui/tk/theme.h"

namespace vorn::tk {

namespace {

// Prints tagged text on one row, in the colours of its tags unless `over`
// sets a highlight.
void printTagged(Canvas& canvas, int x, int y, std::string_view text, Color base, Style over,
                 int maxWidth) {
  int used = 0;
  for (const StyledRune& r : parseMarkup(text, base)) {
    int w = runeWidth(r.rune);
    // Stops before a wide character that would fit by half: with 3 cells of room, a second
    // two-cell character is not drawn.
    if (used + w > maxWidth) break;
    Style style = over;
    if (over.bg == Color::Default && !(over.attrs & AttrReverse)) style.fg = r.color;
    canvas.put(x + used, y, r.rune, style);
    used += w;
  }
}

}  // namespace

List& List::addItem(std::string main, std::string secondary, char32_t shortcut,
                    std::function<void()> selected) {
  items_.push_back({std::move(main), std::move(secondary), shortcut, std::move(selected)});
  return *this;
}

List& List::showSecondaryText(bool on) {
  showSecondary_ = on;
  return *this;
}

void List::setCurrentItem(int index) {
  // On an empty list the upper bound would be -1, below the lower one, which std::clamp does not
  // allow.
  if (!items_.empty()) current_ = std::clamp(index, 0, itemCount() - 1);
}

void List::run(int index) {
  setCurrentItem(index);
  // Tests the index as given, not the clamped one, so an index out of range can move the selection
  // but runs nothing.
  if (index >= 0 && index < itemCount() && items_[index].selected) items_[index].selected();
}

bool List::handleKey(const Key& key) {
  if (std::optional<int> step = verticalStep(key.code, pageItems_, itemCount())) {
    setCurrentItem(current_ + *step);
    return true;
  }
  switch (key.code) {
    case Key::Enter:
      if (!items_.empty()) run(current_);
      return true;
    case Key::Esc:
      if (done_) done_();
      return true;
    case Key::Rune:
      for (int i = 0; i < itemCount(); ++i) {
        if (items_[i].shortcut != 0 && items_[i].shortcut == key.rune) {
          run(i);
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

bool List::handleMouse(const Mouse& mouse) {
  switch (mouse.action) {
    case Mouse::WheelUp:
      setCurrentItem(current_ - 1);
      return true;
    case Mouse::WheelDown:
      setCurrentItem(current_ + 1);
      return true;
    case Mouse::LeftClick: {
      Rect inner = innerRect();
      if (!inner.contains(mouse.x, mouse.y)) return false;
      // With offset 3 and two rows per item, a click 5 rows down gives 3 + 5 / 2 = 5, so both rows
      // of an item lead to it.
      int index = offset_ + (mouse.y - inner.y) / rowsPerItem();
      if (index < itemCount()) run(index);
      return true;
    }
  }
  return false;
}

// The current item is kept in view.
void List::drawContent(Canvas& canvas, const Rect& inner) {
  pageItems_ = std::max(inner.height / rowsPerItem(), 1);
  if (current_ < offset_ || current_ >= offset_ + pageItems_) {
    // The smallest move that shows the current item: with 3 items per page and offset 0, item 12
    // gives clamp(0, 10, 12) = 10; going back up to item 9 then gives 9.
    offset_ = std::clamp(offset_, std::max(current_ - pageItems_ + 1, 0), current_);
  }
  bool anyShortcut =
      std::any_of(items_.begin(), items_.end(), [](const Item& i) { return i.shortcut != 0; });
  int indent = anyShortcut ? 4 : 0;
  for (int i = offset_, y = inner.y; i < itemCount() && y < inner.y + inner.height; ++i) {
    const Item& item = items_[i];
    if (item.shortcut != 0) {
      std::string mark = "(";
      utf8::append(mark, item.shortcut);
      canvas.print(inner.x, y, mark + ")", theme::shortcut);
    }
    Style over = theme::text;
    if (i == current_) over = hasFocus() ? theme::selected : theme::selectedUnfocused;
    int width = inner.width - indent;
    // Filled first so the highlight covers the full width, then the text goes on top.
    if (i == current_) canvas.fill({inner.x + indent, y, width, 1}, U' ', over);
    printTagged(canvas, inner.x + indent, y, item.main, Color::Default, over, width);
    ++y;
    if (showSecondary_) {
      printTagged(canvas, inner.x + indent, y, item.secondary, theme::secondaryText, theme::text,
                  width);
      ++y;
    }
  }
}

}  // namespace vorn::tk
