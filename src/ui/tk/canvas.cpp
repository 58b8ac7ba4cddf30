/*
 * Stores the grid row by row and sends character drawing through put(), which replaces control
 * characters, measures the rune and then writes one cell, two cells or a mark. print() and fill()
 * build on it, advancing by cell widths. A Clip narrows the shared clip_ and puts the old one back
 * when destroyed, so nested ones must end in reverse order.
 */
#include "ui/tk/canvas.h"

#include <algorithm>

#include "base/utf8.h"
#include "ui/tk/cell_width.h"

namespace vorn::tk {

namespace {

// Control characters never reach the terminal: they would move its cursor.
char32_t printable(char32_t rune) {
  if (rune < 0x20 || (rune >= 0x7F && rune < 0xA0)) return utf8::runeError;
  return rune;
}

}  // namespace

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      cells_(static_cast<std::size_t>(width_) * height_),
      clip_{0, 0, width_, height_} {}

const Cell& Canvas::at(int x, int y) const { return cells_[y * width_ + x]; }

Canvas::Clip::Clip(Canvas& canvas, const Rect& clip) : canvas_(canvas), saved_(canvas.clip_) {
  canvas.clip_ = intersect(saved_, clip);
}

Canvas::Clip::~Clip() { canvas_.clip_ = saved_; }

// Overwriting either half of a wide character blanks the other half.
void Canvas::clearWide(int x, int y) {
  Cell& c = cell(x, y);
  if (c.rune == 0 && x > 0) {
    cell(x - 1, y).rune = U' ', cell(x - 1, y).mark = 0;
  } else if (x + 1 < width_ && cell(x + 1, y).rune == 0) {
    cell(x + 1, y).rune = U' ';
  }
}

int Canvas::put(int x, int y, char32_t rune, Style style) {
  rune = printable(rune);
  int w = runeWidth(rune);
  if (w == 0) {
    addMark(x, y, rune);
    return 0;
  }
  if (!clip_.contains(x, y)) return 0;
  clearWide(x, y);
  if (w == 2 && !clip_.contains(x + 1, y)) {
    cell(x, y) = {U' ', style};
    return 1;
  }
  cell(x, y) = {rune, style};
  if (w == 2) {
    // The new second cell may hold the first half of another wide character: with one in cells 1
    // and 2, a wide one put at 0 must blank 2.
    clearWide(x + 1, y);
    cell(x + 1, y) = {0, style};
  }
  return w;
}

// One mark per character is kept; terminals rarely show more.
void Canvas::addMark(int x, int y, char32_t mark) {
  int base = x - 1;
  // After a wide character in cells 1 and 2, a mark at x = 3 steps back from 2 to 1.
  if (base >= 0 && base < width_ && y >= 0 && y < height_ && cell(base, y).rune == 0) --base;
  if (!clip_.contains(base, y)) return;
  Cell& c = cell(base, y);
  if (c.mark == 0 && c.rune != U' ') c.mark = mark;
}

int Canvas::print(int x, int y, std::string_view text, Style style, int maxWidth) {
  int used = 0;
  for (std::size_t i = 0; i < text.size();) {
    utf8::Rune r = utf8::decode(text, i);
    i += r.width;
    int w = runeWidth(printable(r.value));
    if (maxWidth >= 0 && used + w > maxWidth) break;
    put(x + used, y, r.value, style);
    // Advances by the measured width, not by put()'s result, which is 0 outside the clip; text
    // starting left of the clip thus keeps its position.
    used += w;
  }
  return used;
}

void Canvas::fill(const Rect& area, char32_t rune, Style style) {
  Rect r = intersect(area, clip_);
  for (int y = r.y; y < r.y + r.height; ++y) {
    // The step of at least 1 keeps a zero-width rune from looping forever.
    for (int x = r.x; x < r.x + r.width; x += std::max(put(x, y, rune, style), 1)) {
    }
  }
}

void Canvas::restyle(const Rect& area, Style style) {
  Rect r = intersect(area, clip_);
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) cell(x, y).style = style;
  }
}

void Canvas::setCursor(std::optional<CursorPos> cursor) {
  if (cursor && !bounds().contains(cursor->x, cursor->y)) cursor.reset();
  cursor_ = cursor;
}

std::string Canvas::row(int y) const {
  std::string out;
  for (int x = 0; x < width_; ++x) {
    char32_t rune = at(x, y).rune;
    if (rune != 0) utf8::append(out, rune);
    if (at(x, y).mark != 0) utf8::append(out, at(x, y).mark);
  }
  // On a blank row npos + 1 wraps to 0, so the whole string is erased.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::string Canvas::text() const {
  std::string out;
  for (int y = 0; y < height_; ++y) out += row(y) + "\n";
  return out;
}

}  // namespace vorn::tk
