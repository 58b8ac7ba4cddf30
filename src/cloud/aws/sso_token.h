// The IAM Identity Center access token that `aws sso login` caches on disk.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vorn::aws {

struct SSOToken {
  std::string accessToken;
  std::chrono::system_clock::time_point expiresAt;
};

// The cache file for `key`: <cacheDir>/<hex SHA-1 of key>.json. The key is
// the sso-session name for profiles that use one, else the start URL.
std::string ssoTokenPath(const std::string& cacheDir, std::string_view key);

// Reads the cached token and checks that it is still valid at `now`. Throws
// when the file is missing, unreadable, malformed or expired; `profile` names
// the profile in the message, which tells the user to sign in again.
SSOToken readSSOToken(const std::string& path, const std::string& profile,
                      std::chrono::system_clock::time_point now);

}  // namespace vorn::aws
