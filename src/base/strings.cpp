#include "base/strings.h"

namespace vorn {

std::string_view trimSpace(std::string_view text) {
  constexpr std::string_view space = " \t\n\v\f\r";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace vorn
