#include "ui/tk/style.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vorn::tk {

std::optional<Color> colorNamed(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Color>, 11> names{{
      {"default", Color::Default},
      {"black", Color::Black},
      {"red", Color::Red},
      {"green", Color::Green},
      {"yellow", Color::Yellow},
      {"blue", Color::Blue},
      {"magenta", Color::Magenta},
      {"teal", Color::Teal},
      {"white", Color::White},
      {"gray", Color::Gray},
      {"darkgray", Color::DarkGray},
  }};
  for (const auto& [n, color] : names) {
    if (n == name) return color;
  }
  return std::nullopt;
}

Rect intersect(const Rect& a, const Rect& b) {
  int left = std::max(a.x, b.x);
  int top = std::max(a.y, b.y);
  int right = std::min(a.x + a.width, b.x + b.width);
  int bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return {left, top, 0, 0};
  return {left, top, right - left, bottom - top};
}

}  // namespace vorn::tk
