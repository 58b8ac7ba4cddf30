#include "cloud/aws/http.h"

#include <algorithm>
#include <cctype>

namespace vorn::aws {

namespace {

bool sameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

}  // namespace

std::string headerValue(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
  }
  return "";
}

void setHeader(Headers& headers, std::string_view name, std::string value) {
  std::erase_if(headers, [&](const auto& field) { return sameName(field.first, name); });
  headers.emplace_back(std::string(name), std::move(value));
}

}  // namespace vorn::aws
