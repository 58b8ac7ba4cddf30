#include "base/strings.h"

#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#if __has_include(<xlocale.h>)
#include <xlocale.h>  // uselocale on macOS
#endif

namespace vorn {

std::string_view trimSpace(std::string_view text) {
  constexpr std::string_view space = " \t\n\v\f\r";
  std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool parseFloat(std::string_view text, double& value) {
  // strtod is laxer than from_chars in exactly these ways.
  if (text.empty() || text.front() == '+' || text.find_first_of(" \t\n\v\f\rxX") != text.npos ||
      text.find('\0') != text.npos) {
    return false;
  }
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
  std::string copy(text);
  char* end = nullptr;
  locale_t previous = uselocale(c);
  errno = 0;
  value = std::strtod(copy.c_str(), &end);
  bool inRange = errno != ERANGE;
  uselocale(previous);
  return inRange && end == copy.c_str() + copy.size();
}

}  // namespace vorn
