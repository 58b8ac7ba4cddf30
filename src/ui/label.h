// A text view that never takes the focus: banners, hints and status lines,
// so a click on one leaves the focus where the user works.
#pragma once

#include "ui/tk/text_view.h"

namespace vorn {

class Label : public tk::TextView {
 public:
  tk::Widget* focusTarget() override { return nullptr; }
};

}  // namespace vorn
