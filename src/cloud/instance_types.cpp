#include "cloud/instance_types.h"

namespace vorn {

namespace {

std::string_view family(std::string_view instanceType) {
  return instanceType.substr(0, instanceType.find('.'));
}

}  // namespace

std::string archForInstanceType(std::string_view instanceType) {
  if (instanceType.find('.') == std::string_view::npos) return "amd64";
  std::string_view rest = family(instanceType);
  // The first Graviton family predates the "g" suffix; an amd64 image on it
  // would only fail at launch.
  if (rest == "a1") return "arm64";
  std::size_t i = 0;
  while (i < rest.size() && rest[i] >= 'a' && rest[i] <= 'z') ++i;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
  return rest.substr(i).find('g') != std::string_view::npos ? "arm64" : "amd64";
}

bool isBurstable(std::string_view instanceType) {
  std::string_view f = family(instanceType);
  return !f.empty() && f[0] == 't';
}

}  // namespace vorn
