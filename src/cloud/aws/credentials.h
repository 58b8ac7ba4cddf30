// AWS credentials as every source yields them and the signer consumes them.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vorn::aws {

struct Credentials {
  std::string accessKeyID;
  std::string secretAccessKey;
  std::string sessionToken;  // empty for long-term keys
  std::optional<std::chrono::system_clock::time_point> expiration;
};

}  // namespace vorn::aws
