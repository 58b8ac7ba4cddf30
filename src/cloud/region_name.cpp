#include "cloud/region_name.h"

#include <algorithm>
#include <vector>

#include "base/error.h"

namespace vorn {

namespace {

bool all(std::string_view part, char low, char high) {
  return !part.empty() &&
         std::all_of(part.begin(), part.end(), [&](char c) { return c >= low && c <= high; });
}

}  // namespace

bool isRegionName(std::string_view name) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t dash = name.find('-', start);
    parts.push_back(name.substr(start, dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (parts.size() < 3 || parts.front().size() != 2 || parts.back().size() > 2) return false;
  return std::all_of(parts.begin(), parts.end() - 1, [](auto p) { return all(p, 'a', 'z'); }) &&
         all(parts.back(), '0', '9');
}

void checkRegionName(std::string_view name) {
  if (!name.empty() && !isRegionName(name)) {
    throw Error("want a region name in lower case, such as eu-central-1");
  }
}

}  // namespace vorn
