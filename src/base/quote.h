// Go's strconv.Quote, which is what "%q" prints: double quotes, backslash
// escapes for quotes, backslashes and anything not printable, and \xNN for
// bytes that are not valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

std::string goQuote(std::string_view text);

}  // namespace vorn
