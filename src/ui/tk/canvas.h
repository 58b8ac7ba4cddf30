// A grid of styled cells that widgets draw into; only a Terminal turns it
// into output. Drawing is clipped to the current clip rectangle, and a wide
// character is never split: where its second cell would fall outside the
// clip, a space takes its place.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/tk/style.h"

namespace vorn::tk {

struct Cell {
  char32_t rune = U' ';  // 0 marks the second cell of a wide character
  Style style;
  char32_t mark = 0;  // a combining mark on the character, if any
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct CursorPos {
  int x = 0, y = 0;
};

class Canvas {
 public:
  Canvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  Rect bounds() const { return {0, 0, width_, height_}; }
  const Cell& at(int x, int y) const;

  // Restricts drawing to `clip` (within the current clip) until destroyed.
  class Clip {
   public:
    Clip(Canvas& canvas, const Rect& clip);
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

   private:
    Canvas& canvas_;
    Rect saved_;
  };
  Rect clip() const { return clip_; }

  // Puts one character at (x, y); returns the cells it took (0 when outside).
  // A combining mark (width 0) joins the character before (x, y).
  int put(int x, int y, char32_t rune, Style style);
  // Prints UTF-8 text from (x, y) on one row, at most `maxWidth` cells when
  // given; returns the cells used.
  int print(int x, int y, std::string_view text, Style style, int maxWidth = -1);
  void fill(const Rect& area, char32_t rune, Style style);
  // Changes the style of the cells in `area`, keeping their characters.
  void restyle(const Rect& area, Style style);

  // Where the terminal shows its cursor; none hides it.
  void setCursor(std::optional<CursorPos> cursor);
  std::optional<CursorPos> cursor() const { return cursor_; }

  // The characters of row y, trailing spaces removed.
  std::string row(int y) const;
  // Every row, each ending in a newline.
  std::string text() const;

 private:
  Cell& cell(int x, int y) { return cells_[y * width_ + x]; }
  void clearWide(int x, int y);
  void addMark(int x, int y, char32_t mark);

  int width_;
  int height_;
  std::vector<Cell> cells_;
  Rect clip_;
  std::optional<CursorPos> cursor_;
};

}  // namespace vorn::tk
