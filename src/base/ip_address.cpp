#include "base/ip_address.h"

#include <arpa/inet.h>

#include <string>

namespace vorn {

bool isIPv4Address(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  in_addr address{};
  // inet_pton takes only the four decimal parts, unlike inet_aton.
  return ::inet_pton(AF_INET, std::string(text).c_str(), &address) == 1;
}

}  // namespace vorn
