#pragma once

#include <iostream>
#include <string>

namespace vorn {

// Writes `prompt` to `out` and reads one line from `in`: true for "y" or
// "yes" in any case, surrounded by any white space; false for anything
// else. Throws "read confirmation: <cause>" when the input ends or fails
// before a newline.
bool confirm(const std::string& prompt, std::istream& in = std::cin, std::ostream& out = std::cout);

}  // namespace vorn
