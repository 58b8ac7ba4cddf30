// Small text helpers shared by the parsers of the tool's inputs.
#pragma once

#include <string_view>

namespace vorn {

// `text` without leading and trailing ASCII white space (space, \t, \n,
// \v, \f, \r).
std::string_view trimSpace(std::string_view text);

}  // namespace vorn
