#include "cli/progress_lines.h"

#include "base/terminal_text.h"

namespace vorn {

Progress progressLines(std::ostream& out) {
  return Progress(
      [&out](const std::string& message) { out << "    " << terminalSafe(message) << std::endl; });
}

}  // namespace vorn
