// Colours and cell styles shared by every widget.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn::tk {

// Colours of the standard 16-colour palette plus the terminal's default.
enum class Color { Default, Black, Red, Green, Yellow, Blue, Magenta, Teal, White, Gray, DarkGray };

// The colour a tag or setting names ("red", "darkgray", ...), or none.
std::optional<Color> colorNamed(std::string_view name);

enum Attr : std::uint8_t { AttrNone = 0, AttrBold = 1, AttrReverse = 2, AttrUnderline = 4 };

struct Style {
  Color fg = Color::Default;
  Color bg = Color::Default;
  std::uint8_t attrs = AttrNone;
  friend bool operator==(const Style&, const Style&) = default;
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The overlap of two rectangles; empty (zero size) when they do not meet.
Rect intersect(const Rect& a, const Rect& b);

}  // namespace vorn::tk
