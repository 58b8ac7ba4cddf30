// UTF-8 decoding with Go's rules: an invalid or overlong sequence, or an
// encoded surrogate, decodes as U+FFFD with a width of one byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::utf8 {

inline constexpr char32_t runeError = 0xFFFD;

struct Rune {
  char32_t value;
  std::size_t width;
};

// Decodes the rune starting at `text[pos]`; `pos` must be inside `text`.
Rune decode(std::string_view text, std::size_t pos);

void append(std::string& out, char32_t rune);

}  // namespace vorn::utf8
