/*
 * Implements the two kinds of field, a drop-down with a pop-up list and a one-line text editor.
 * Both report changes through an optional callback as soon as they happen. Positions found while
 * drawing, such as the list's rectangle and the scroll offsets, are kept and used to turn later
 * clicks into an option or a cursor position. The editor counts its cursor in bytes but its
 * scrolling in screen cells, and walks the text character by character to convert between them.
 */
#include "ui/tk/form_items.h"

#include <algorithm>

#include "base/utf8.h"
#include "ui/tk/cell_width.h"
#include "ui/tk/theme.h"

namespace vorn::tk {

namespace {

// `at` must be below the text's size and at the start of a character.
std::size_t nextChar(const std::string& text, std::size_t at) {
  return at + utf8::decode(text, at).width;
}

// The text only ever holds whole characters the field encoded itself.
std::size_t previousChar(const std::string& text, std::size_t at) {
  // Steps back over UTF-8 continuation bytes, which have the form 10xxxxxx: from the end of 日,
  // three bytes long, it goes back three. `at` must be above 0, or the decrement wraps around.
  do --at;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80);
  return at;
}

}  // namespace

FormItem::~FormItem() = default;

// `initial` is forced into range: with three options, 7 becomes 2. The inner max keeps the upper
// bound at 0 for an empty list, where std::clamp would otherwise get bounds in the wrong order.
DropDown::DropDown(std::string label, std::vector<std::string> options, int initial,
                   std::function<void(int, const std::string&)> picked)
    : FormItem(std::move(label)),
      options_(std::move(options)),
      current_(std::clamp(initial, 0, std::max(static_cast<int>(options_.size()) - 1, 0))),
      picked_(std::move(picked)) {}

void DropDown::draw(Canvas& canvas, const Rect& field, bool focused) {
  Style style = focused ? theme::fieldFocused : theme::field;
  canvas.fill(field, U' ', style);
  // Three cells are reserved: a blank on the left, the arrow and a blank on the right.
  int room = std::max(field.width - 3, 0);
  if (!options_.empty()) canvas.print(field.x + 1, field.y, options_[current_], style, room);
  canvas.put(field.x + field.width - 2, field.y, U'▼', style);
}

void DropDown::pick(int index) {
  // The list is closed before the callback runs, and also when the index is out of range. Picking
  // the current option again still calls back.
  open_ = false;
  if (index < 0 || index >= static_cast<int>(options_.size())) return;
  current_ = index;
  if (picked_) picked_(index, options_[index]);
}

bool DropDown::handleKey(const Key& key) {
  int count = static_cast<int>(options_.size());
  if (!open_) {
    if (key.code != Key::Enter && !(key.code == Key::Rune && key.rune == U' ')) return false;
    // With no options the key is used up but the list stays closed, so the open state always has a
    // valid option to highlight.
    open_ = count > 0;
    highlighted_ = current_;
    return true;
  }
  switch (key.code) {
    case Key::Up:
      highlighted_ = std::max(highlighted_ - 1, 0);
      break;
    case Key::Down:
      highlighted_ = std::min(highlighted_ + 1, count - 1);
      break;
    case Key::Home:
      highlighted_ = 0;
      break;
    case Key::End:
      highlighted_ = count - 1;
      break;
    case Key::Enter:
      pick(highlighted_);
      break;
    case Key::Esc:
    case Key::Tab:
    case Key::Backtab:
      open_ = false;
      break;
    default:
      break;
  }
  return true;  // an open list takes every key
}

void DropDown::click(const Mouse& mouse) {
  if (mouse.action != Mouse::LeftClick) return;
  if (open_ && listArea_.contains(mouse.x, mouse.y)) {
    // The clicked row counts from the top of the visible part, so the scroll offset is added to
    // get the option.
    pick(offset_ + mouse.y - listArea_.y);
    return;
  }
  open_ = !open_ && !options_.empty();
  highlighted_ = current_;
}

// The open list sits below the field, or above it when the screen has more
// room there, and scrolls to keep the highlighted option in view.
void DropDown::drawOverlay(Canvas& canvas) {
  if (!open_) return;
  int count = static_cast<int>(options_.size());
  int widest = 0;
  for (const std::string& o : options_) widest = std::max(widest, textWidth(o));
  int below = canvas.height() - (area.y + 1), above = area.y;
  // Below wins when the whole list fits or there is no less room than above. On a screen 10 high
  // with the field at row 7, five options have 2 rows below and 7 above, so the list covers rows 2
  // to 6.
  bool down = below >= count || below >= above;
  int height = std::min(count, down ? below : above);
  int width = std::min(std::max(widest + 2, area.width), canvas.width() - area.x);
  listArea_ = {area.x, down ? area.y + 1 : area.y - height, width, height};
  if (height <= 0) return;
  // Needs height of at least 1, or the lower bound would exceed the upper. With 3 rows and option
  // 4 highlighted, the offset is held between 2 and 4.
  offset_ = std::clamp(offset_, std::max(highlighted_ - height + 1, 0), highlighted_);
  for (int i = 0; i < height; ++i) {
    int index = offset_ + i;
    Style style = index == highlighted_ ? theme::selected : theme::field;
    Rect row{listArea_.x, listArea_.y + i, width, 1};
    canvas.fill(row, U' ', style);
    canvas.print(row.x + 1, row.y, options_[index], style, width - 2);
  }
}

bool DropDown::overlayAt(int x, int y) const { return open_ && listArea_.contains(x, y); }

InputField::InputField(std::string label, bool password, std::size_t maxBytes,
                       std::function<void(const std::string&)> changed)
    : FormItem(std::move(label)),
      password_(password),
      maxBytes_(maxBytes),
      changed_(std::move(changed)) {}

void InputField::edited() {
  if (changed_) changed_(text_);
}

// A password character counts as one cell whatever its real width, because a '*' is drawn in its
// place.
int InputField::cellWidth(std::size_t at) const {
  return password_ ? 1 : runeWidth(utf8::decode(text_, at).value);
}

bool InputField::handleKey(const Key& key) {
  switch (key.code) {
    case Key::Rune: {
      std::string encoded;
      utf8::append(encoded, key.rune);
      // The size check comes before the insert, and a character that does not fit is dropped
      // whole, never cut between its bytes. The key still counts as used.
      if (text_.size() + encoded.size() > maxBytes_) return true;
      text_.insert(cursor_, encoded);
      cursor_ += encoded.size();
      edited();
      return true;
    }
    case Key::Backspace:
      if (cursor_ == 0) return true;
      cursor_ = previousChar(text_, cursor_);
      text_.erase(cursor_, nextChar(text_, cursor_) - cursor_);
      edited();
      return true;
    case Key::Delete:
      if (cursor_ == text_.size()) return true;
      text_.erase(cursor_, nextChar(text_, cursor_) - cursor_);
      edited();
      return true;
    case Key::Left:
      if (cursor_ > 0) cursor_ = previousChar(text_, cursor_);
      return true;
    case Key::Right:
      if (cursor_ < text_.size()) cursor_ = nextChar(text_, cursor_);
      return true;
    case Key::Home:
      cursor_ = 0;
      return true;
    case Key::End:
      cursor_ = text_.size();
      return true;
    default:
      return false;
  }
}

void InputField::click(const Mouse& mouse) {
  if (mouse.action != Mouse::LeftClick) return;
  int target = mouse.x - area.x + offset_;
  int cells = 0;
  cursor_ = 0;
  while (cursor_ < text_.size()) {
    int w = cellWidth(cursor_);
    // Stops before the character that covers the clicked cell, so a click on either half of a wide
    // character puts the cursor in front of it. Past the end of the text the loop leaves the
    // cursor at the end.
    if (cells + w > target) break;
    cells += w;
    cursor_ = nextChar(text_, cursor_);
  }
}

// Scrolls sideways so that the cursor stays in the field; the cursor shows
// only while the field has the focus.
void InputField::draw(Canvas& canvas, const Rect& field, bool focused) {
  Style style = focused ? theme::fieldFocused : theme::field;
  canvas.fill(field, U' ', style);
  int cursorCell = 0;
  for (std::size_t at = 0; at < cursor_; at = nextChar(text_, at)) cursorCell += cellWidth(at);
  int room = std::max(field.width - 1, 0);  // the last cell is for the cursor
  // Moves the offset only as far as needed. In a field 12 cells wide, a cursor at cell 20 has room
  // 11 and pushes the offset to at least 9.
  offset_ = std::clamp(offset_, std::max(cursorCell - room, 0), cursorCell);
  int x = -offset_;
  for (std::size_t at = 0; at < text_.size() && x < field.width; at = nextChar(text_, at)) {
    char32_t r = password_ ? U'*' : utf8::decode(text_, at).value;
    int w = runeWidth(r);
    // A wide character cut by either edge is left blank rather than drawn in part.
    if (x >= 0 && x + w <= field.width) canvas.put(field.x + x, field.y, r, style);
    x += w;
  }
  CursorPos cursor{field.x + cursorCell - offset_, field.y};
  if (focused && canvas.clip().contains(cursor.x, cursor.y)) canvas.setCursor(cursor);
}

}  // namespace vorn::tk
