// Text that came from outside (cloud answers, server messages, process
// output, file names) made safe to print: a hostile answer must not move the
// cursor, retitle the terminal or forge lines of our own output.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn {

// Escapes control characters (C0, DEL, C1), bidirectional overrides and
// bytes that are not UTF-8: "\n", "\r" and "\t" as such, the rest as \xNN or
// \uNNNN. With `maxBytes` > 0, a longer result is cut at a character
// boundary and ends in "...".
std::string terminalSafe(std::string_view text, std::size_t maxBytes = 0);

}  // namespace vorn
