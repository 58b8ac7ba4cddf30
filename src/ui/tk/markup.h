// The colour tag markup of text views, lists and modals. "[red]" colours the
// text after it, "[-]" returns to the base colour. Text in brackets that is
// not a known tag prints as it stands; "[abc[]" is the escaped form of the
// literal "[abc]" (see escape()).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/tk/style.h"

namespace vorn::tk {

struct StyledRune {
  char32_t rune;
  Color color;
};
using StyledText = std::vector<StyledRune>;

// Reads `text` with its tags; the colour starts (and "[-]" returns) to
// `base`. Newlines stay in the result. `color` carries the colour in force
// across calls, so text can be read piece by piece.
StyledText parseMarkup(std::string_view text, Color base, Color& color);
StyledText parseMarkup(std::string_view text, Color base = Color::Default);

// The text without its tags, as it would show.
std::string stripMarkup(std::string_view text);

// Rewrites `text` so that the tag markup prints it literally: every match of
// (\[[a-zA-Z0-9_,;: \-\."#]+\[*)\] becomes "$1[]".
std::string escape(std::string_view text);

}  // namespace vorn::tk
