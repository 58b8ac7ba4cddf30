#include "ui/tk/text_view.h"

#include <algorithm>

#include "base/utf8.h"
#include "ui/tk/cell_width.h"
#include "ui/tk/navigation.h"

namespace vorn::tk {

TextView& TextView::setDynamicColors(bool on) {
  dynamicColors_ = on;
  parsedGeneration_ = ~0u;  // read the text again
  return *this;
}

TextView& TextView::setWrap(bool on) {
  wrap_ = on;
  return *this;
}

TextView& TextView::setWordWrap(bool on) {
  wordWrap_ = on;
  return *this;
}

TextView& TextView::setScrollable(bool on) {
  scrollable_ = on;
  return *this;
}

TextView& TextView::setTextColor(Color c) {
  textColor_ = c;
  parsedGeneration_ = ~0u;
  return *this;
}

void TextView::setText(std::string text) {
  {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
    ++generation_;
  }
  changed();
}

void TextView::write(std::string_view text) {
  {
    std::lock_guard lock(mutex_);
    text_ += text;
  }
  changed();
}

std::string TextView::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

void TextView::setChangedFunc(std::function<void()> f) {
  std::lock_guard lock(mutex_);
  changedFunc_ = std::move(f);
}

void TextView::changed() {
  std::function<void()> f;
  {
    std::lock_guard lock(mutex_);
    f = changedFunc_;
  }
  if (f) f();
}

void TextView::scrollToEnd() { followEnd_ = true; }

void TextView::scrollToBeginning() {
  followEnd_ = false;
  row_ = 0;
  column_ = 0;
}

// Reads the complete lines written since the last draw; the lock is held
// only to copy the new bytes.
void TextView::catchUp() {
  std::string fresh;
  {
    std::lock_guard lock(mutex_);
    if (parsedGeneration_ != generation_) {
      parsedGeneration_ = generation_;
      parsedBytes_ = 0;
      parsed_.clear();
      parsedColor_ = textColor_;
      laidOut_ = ~std::size_t{0};  // lay everything out again
    }
    std::size_t end = text_.rfind('\n');
    if (end == std::string::npos || end + 1 <= parsedBytes_) return;
    fresh = text_.substr(parsedBytes_, end + 1 - parsedBytes_);
    parsedBytes_ = end + 1;
  }
  StyledText more = read(fresh, parsedColor_);
  parsed_.insert(parsed_.end(), more.begin(), more.end());
}

StyledText TextView::read(std::string_view text, Color& color) const {
  if (dynamicColors_) return parseMarkup(text, textColor_, color);
  StyledText out;
  for (std::size_t i = 0; i < text.size();) {
    utf8::Rune r = utf8::decode(text, i);
    out.push_back({r.value, textColor_});
    i += r.width;
  }
  return out;
}

Wrap TextView::wrapMode() const {
  if (!wrap_) return Wrap::None;
  return wordWrap_ ? Wrap::Word : Wrap::Line;
}

// Lays out the lines read since the last draw; everything again when the
// width or the wrapping changed.
void TextView::layOut(int width) {
  Wrap wrap = wrapMode();
  if (width != layoutWidth_ || wrap != layoutWrap_ || laidOut_ > parsed_.size()) {
    rows_.clear();
    laidOut_ = 0;
    widest_ = 0;
    layoutWidth_ = width;
    layoutWrap_ = wrap;
  }
  if (laidOut_ == parsed_.size()) return;
  StyledText fresh(parsed_.begin() + static_cast<std::ptrdiff_t>(laidOut_), parsed_.end());
  std::vector<StyledText> more = layoutText(fresh, width, wrap);
  more.pop_back();  // the empty remainder after the final newline
  for (StyledText& row : more) {
    widest_ = std::max(widest_, rowWidth(row));
    rows_.push_back(std::move(row));
  }
  laidOut_ = parsed_.size();
}

void TextView::drawContent(Canvas& canvas, const Rect& inner) {
  catchUp();
  layOut(inner.width);
  std::string tail;  // a last line without its newline yet
  {
    std::lock_guard lock(mutex_);
    tail = text_.substr(parsedBytes_);
  }
  std::vector<StyledText> tailRows;
  int widest = widest_;
  if (!tail.empty()) {
    Color color = parsedColor_;
    tailRows = layoutText(read(tail, color), inner.width, layoutWrap_);
    for (const StyledText& row : tailRows) widest = std::max(widest, rowWidth(row));
  }
  int rowCount = static_cast<int>(rows_.size() + tailRows.size());
  auto row = [&](int i) -> const StyledText& {
    return i < static_cast<int>(rows_.size()) ? rows_[i] : tailRows[i - rows_.size()];
  };

  pageHeight_ = std::max(inner.height, 1);
  maxRow_ = std::max(rowCount - inner.height, 0);
  maxColumn_ = wrap_ ? 0 : std::max(widest - inner.width, 0);
  if (followEnd_) row_ = maxRow_;
  row_ = std::clamp(row_, 0, maxRow_);
  column_ = std::clamp(column_, 0, maxColumn_);

  for (int y = 0; y < inner.height && row_ + y < rowCount; ++y) {
    int x = -column_;
    for (const StyledRune& r : row(row_ + y)) {
      if (x >= 0) canvas.put(inner.x + x, inner.y + y, r.rune, Style{r.color});
      x += runeWidth(r.rune);
      if (x >= inner.width) break;
    }
  }
}

void TextView::scrollBy(int rows) {
  followEnd_ = false;
  row_ = std::clamp(row_ + rows, 0, maxRow_);
  if (row_ == maxRow_ && rows > 0) followEnd_ = true;
}

bool TextView::handleKey(const Key& key) {
  switch (key.code) {
    case Key::Enter:
    case Key::Esc:
    case Key::Tab:
    case Key::Backtab:
      if (done_) done_(key.code);
      return true;
    default:
      break;
  }
  if (!scrollable_) return false;
  if (key.code == Key::Home) {  // also back to the first column
    scrollToBeginning();
    return true;
  }
  if (std::optional<int> step = verticalStep(key.code, pageHeight_, maxRow_ + 1)) {
    scrollBy(*step);
    return true;
  }
  switch (key.code) {
    case Key::Left:
      column_ = std::max(column_ - 1, 0);
      break;
    case Key::Right:
      column_ = std::min(column_ + 1, maxColumn_);
      break;
    default:
      return false;
  }
  return true;
}

bool TextView::handleMouse(const Mouse& mouse) {
  if (!scrollable_) return false;
  switch (mouse.action) {
    case Mouse::WheelUp:
      scrollBy(-3);
      return true;
    case Mouse::WheelDown:
      scrollBy(3);
      return true;
    default:
      return false;
  }
}

}  // namespace vorn::tk
