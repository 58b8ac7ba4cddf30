#include "ui/tk/navigation.h"

namespace vorn::tk {

std::optional<int> verticalStep(Key::Code code, int page, int count) {
  switch (code) {
    case Key::Up:
      return -1;
    case Key::Down:
      return 1;
    case Key::PageUp:
      return -page;
    case Key::PageDown:
      return page;
    case Key::Home:
      return -count;
    case Key::End:
      return count;
    default:
      return std::nullopt;
  }
}

}  // namespace vorn::tk
