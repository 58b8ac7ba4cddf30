#include "ui/literal.h"

#include "base/terminal_text.h"
#include "ui/tk/markup.h"

namespace vorn {

std::string literalText(std::string_view text) {
  std::string safe;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find('\n', start);
    safe += terminalSafe(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    safe += '\n';
    start = end + 1;
  }
  return tk::escape(safe);
}

}  // namespace vorn
