#include "ui/tk/terminal.h"

namespace vorn::tk {

Terminal::~Terminal() = default;

}  // namespace vorn::tk
