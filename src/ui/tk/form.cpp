/*
 * Runs a column of fields and a row of buttons as one ring of focusable items. A single index
 * covers both: the fields come first, and an index past them selects a button. Keys go to an open
 * field first, then to the form's navigation, then to the focused field or button. Drawing records
 * the area of each item, and mouse handling compares clicks with those areas, so a form has to be
 * drawn before clicks can find their targets.
 */
#include "ui/tk/form.h"

#include <algorithm>

#include "ui/tk/button.h"
#include "ui/tk/cell_width.h"
#include "ui/tk/form_items.h"
#include "ui/tk/theme.h"

namespace vorn::tk {

namespace {

constexpr int buttonPadding = 2;  // cells each side of a button's label
constexpr int buttonGap = 2;

}  // namespace

Form::Form() = default;
Form::~Form() = default;

Form& Form::addDropDown(std::string label, std::vector<std::string> options, int initial,
                        std::function<void(int index, const std::string& option)> picked) {
  fields_.push_back(
      std::make_unique<DropDown>(std::move(label), std::move(options), initial, std::move(picked)));
  return *this;
}

Form& Form::addInputField(std::string label, std::size_t maxBytes,
                          std::function<void(const std::string&)> changed) {
  fields_.push_back(
      std::make_unique<InputField>(std::move(label), false, maxBytes, std::move(changed)));
  return *this;
}

Form& Form::addPasswordField(std::string label, std::size_t maxBytes,
                             std::function<void(const std::string&)> changed) {
  fields_.push_back(
      std::make_unique<InputField>(std::move(label), true, maxBytes, std::move(changed)));
  return *this;
}

Form& Form::addButton(std::string label, std::function<void()> selected) {
  buttons_.push_back({std::move(label), std::move(selected), {}});
  return *this;
}

int Form::itemCount() const { return static_cast<int>(fields_.size() + buttons_.size()); }

void Form::setFocusedItem(int index) {
  // The old field is closed before the index changes, since drawOverlay() and overlayAt() reach
  // only the current field and a list left open elsewhere would be stuck out of sight.
  if (FormItem* field = currentField()) field->close();
  if (itemCount() > 0) current_ = std::clamp(index, 0, itemCount() - 1);
}

void Form::move(int step) {
  // Adding itemCount() keeps the sum from going negative: with 5 items, a step of -1 from item 0
  // gives (0 - 1 + 5) % 5 = 4.
  if (itemCount() > 0) setFocusedItem((current_ + step + itemCount()) % itemCount());
}

// Null means that a button has the focus or the form is empty. Callers rely on this to tell fields
// from buttons.
FormItem* Form::currentField() const {
  return current_ < static_cast<int>(fields_.size()) ? fields_[current_].get() : nullptr;
}

bool Form::handleKey(const Key& key) {
  FormItem* field = currentField();
  // An open list comes before navigation, so that Up and Down move its highlight and Tab closes it
  // instead of leaving the field.
  if (field && field->open()) return field->handleKey(key);
  switch (key.code) {
    case Key::Tab:
    case Key::Down:
      move(1);
      return true;
    case Key::Backtab:
    case Key::Up:
      move(-1);
      return true;
    default:
      break;
  }
  if (field) {
    // The field sees Enter first: a drop-down uses it to open, while an input field declines it
    // and the form moves on.
    if (field->handleKey(key)) return true;
    if (key.code != Key::Enter) return false;
    move(1);
    return true;
  }
  // Only an empty form gets past this point without a button to index.
  if (current_ >= itemCount()) return false;
  switch (key.code) {
    case Key::Left:
      move(-1);
      return true;
    case Key::Right:
      move(1);
      return true;
    case Key::Enter: {
      auto& selected = buttons_[current_ - fields_.size()].selected;
      if (selected) selected();
      return true;
    }
    default:
      return false;
  }
}

bool Form::handleMouse(const Mouse& mouse) {
  FormItem* open = currentField();
  if (open && open->open()) {
    open->click(mouse);  // a pick inside the list, or a click elsewhere that closes it
    // A mouse event that the list ignores, such as one that is not a left click, closes it too.
    // The event is used up either way, so it never reaches an item underneath.
    if (open->open()) open->close();
    return true;
  }
  if (mouse.action != Mouse::LeftClick) return false;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    const Rect& a = fields_[i]->area;
    // The row spans the whole width, so a click on the label focuses the field, but only a click
    // inside the field's own area is passed on to it.
    Rect row{rect().x, a.y, rect().width, a.height};
    if (!row.contains(mouse.x, mouse.y)) continue;
    setFocusedItem(static_cast<int>(i));
    if (a.contains(mouse.x, mouse.y)) fields_[i]->click(mouse);
    return true;
  }
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (!buttons_[i].area.contains(mouse.x, mouse.y)) continue;
    setFocusedItem(static_cast<int>(fields_.size() + i));
    if (buttons_[i].selected) buttons_[i].selected();
    return true;
  }
  return false;
}

// Fields one per row under each other, labels in a column of their own;
// a blank row between items when the height allows it.
void Form::drawContent(Canvas& canvas, const Rect& inner) {
  int labelWidth = 0;
  for (const auto& f : fields_) labelWidth = std::max(labelWidth, textWidth(f->label()));
  // Labels get at most half the width, which leaves room for the fields; longer ones are cut.
  labelWidth = std::min(labelWidth, inner.width / 2);
  int rows = static_cast<int>(fields_.size()) + (buttons_.empty() ? 0 : 1);
  // n rows with blanks between them need 2n - 1 lines: 4 rows get gaps at height 7 and none at
  // height 6.
  int gap = rows * 2 - 1 <= inner.height ? 1 : 0;
  int y = inner.y;
  for (std::size_t i = 0; i < fields_.size(); ++i, y += 1 + gap) {
    FormItem& f = *fields_[i];
    canvas.print(inner.x, y, f.label(), theme::label, labelWidth);
    f.area = {inner.x + labelWidth, y, inner.width - labelWidth, 1};
    // The clip keeps a field from drawing over its neighbours, and InputField also consults it
    // before placing the cursor.
    Canvas::Clip clip(canvas, f.area);
    f.draw(canvas, f.area, hasFocus() && current_ == static_cast<int>(i));
  }
  int x = inner.x;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    FormButton& b = buttons_[i];
    int width = textWidth(b.label) + 2 * buttonPadding;
    b.area = {x, y, width, 1};
    bool focused = hasFocus() && current_ == static_cast<int>(fields_.size() + i);
    drawButton(canvas, b.area, b.label, focused);
    x += width + buttonGap;
  }
}

void Form::drawOverlay(Canvas& canvas) {
  if (FormItem* field = currentField()) field->drawOverlay(canvas);
}

bool Form::overlayAt(int x, int y) const {
  FormItem* field = currentField();
  return field && field->overlayAt(x, y);
}

void Form::setFocused(bool on) {
  if (!on) {
    // Losing the focus closes an open list, which would otherwise stay drawn over a form that no
    // longer gets keys.
    if (FormItem* field = currentField()) field->close();
  }
  Widget::setFocused(on);
}

}  // namespace vorn::tk
