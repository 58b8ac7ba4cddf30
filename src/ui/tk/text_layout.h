// Breaks styled text into screen rows: at newlines always, and at the width
// by line wrap (anywhere) or word wrap (after the last space that fits).
// Tabs become spaces up to the next multiple of four cells.
#pragma once

#include <vector>

#include "ui/tk/markup.h"

namespace vorn::tk {

enum class Wrap { None, Line, Word };

// Rows of `text` for a view `width` cells wide; with Wrap::None rows may be
// longer than the width.
std::vector<StyledText> layoutText(const StyledText& text, int width, Wrap wrap);

// Cells a row takes.
int rowWidth(const StyledText& row);

}  // namespace vorn::tk
