#include "doctor/vcpus.h"

#include <cctype>
#include <charconv>
#include <map>

#include "cloud/instance_types.h"

namespace vorn {

namespace {

std::string_view familyLetters(std::string_view instanceType) {
  std::size_t end = 0;
  while (end < instanceType.size() && std::isalpha(static_cast<unsigned char>(instanceType[end]))) {
    ++end;
  }
  return instanceType.substr(0, end);
}

}  // namespace

std::optional<int> vcpusOf(std::string_view instanceType) {
  std::size_t dot = instanceType.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view size = instanceType.substr(dot + 1);
  bool burstable = isBurstable(instanceType);
  if (size == "nano" || size == "micro" || size == "small") {
    return instanceType.starts_with("t2.") ? 1 : 2;
  }
  if (size == "medium") return burstable ? 2 : 1;
  if (size == "large") return 2;
  if (size == "xlarge") return 4;
  if (size.ends_with("xlarge")) {
    int times = 0;
    std::string_view digits = size.substr(0, size.size() - 6);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), times);
    if (error == std::errc() && end == digits.data() + digits.size() && times > 0) {
      return 4 * times;
    }
  }
  return std::nullopt;
}

std::optional<std::string> vcpuQuotaCode(std::string_view instanceType) {
  static const std::map<std::string_view, std::string_view> codes = {
      {"a", "L-1216C47A"},   {"c", "L-1216C47A"},  {"d", "L-1216C47A"},  {"h", "L-1216C47A"},
      {"i", "L-1216C47A"},   {"im", "L-1216C47A"}, {"is", "L-1216C47A"}, {"m", "L-1216C47A"},
      {"r", "L-1216C47A"},   {"t", "L-1216C47A"},  {"z", "L-1216C47A"},  {"g", "L-DB2E81BA"},
      {"vt", "L-DB2E81BA"},  {"f", "L-74FC7D96"},  {"p", "L-417A185B"},  {"x", "L-7295265B"},
      {"inf", "L-1945791B"},
  };
  auto it = codes.find(familyLetters(instanceType));
  if (it == codes.end()) return std::nullopt;
  return std::string(it->second);
}

}  // namespace vorn
