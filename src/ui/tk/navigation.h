// The keys that move through rows, shared by every scrolling widget.
#pragma once

#include <optional>

#include "ui/tk/input.h"

namespace vorn::tk {

// How far Up/Down (one row), Page Up/Down (`page` rows) and Home/End (all
// `count` rows) move a view or a selection; nothing for any other key.
std::optional<int> verticalStep(Key::Code code, int page, int count);

}  // namespace vorn::tk
