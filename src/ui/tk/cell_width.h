// How many terminal cells a character takes: 0 for combining marks and
// other zero-width characters, 2 for East Asian wide and full-width
// characters and most emoji, 1 otherwise. Independent of the C locale, so
// layout and tests agree with what a UTF-8 terminal shows.
#pragma once

#include <string_view>

namespace vorn::tk {

int runeWidth(char32_t rune);

// Cells taken by UTF-8 text (tags are not interpreted).
int textWidth(std::string_view text);

}  // namespace vorn::tk
