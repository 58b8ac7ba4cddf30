// Small text helpers shared by the parsers of the tool's inputs.
#pragma once

#include <string_view>

namespace vorn {

// `text` without leading and trailing ASCII white space (space, \t, \n,
// \v, \f, \r).
std::string_view trimSpace(std::string_view text);

// Reads all of `text` as a decimal floating-point number, whatever the
// process's locale, and as strictly as std::from_chars: no white space, no
// leading '+', no hexadecimal. False when it is not one. (libc++, the
// standard library of macOS, has no from_chars for floating point.)
bool parseFloat(std::string_view text, double& value);

}  // namespace vorn
