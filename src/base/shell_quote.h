// Words for a POSIX shell command line that the operator copies and runs.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

// `word` unchanged when a shell reads it as itself (letters, digits and
// @%+=:,./_-); otherwise in single quotes, each single quote inside written
// as '"'"'. The empty word is ''.
std::string shellQuote(std::string_view word);

}  // namespace vorn
