// Trims a bash script at build time to what the shell needs to run it.
#pragma once

#include <string>
#include <string_view>

namespace vorn::scriptgen {

// Drops the lines that hold only a comment, the blank lines and the
// indentation of each line that begins a command. The first line stays when
// it is a "#!" line. Here-documents, multi-line quoted strings and command
// substitutions, and the lines after a backslash-newline stay byte for byte.
// Throws std::runtime_error on a script it cannot follow: an unterminated
// quote or here-document, or a here-document opened inside a quote.
std::string trimShellScript(std::string_view script);

}  // namespace vorn::scriptgen
