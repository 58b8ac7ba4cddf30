// The uTLS fingerprint a REALITY client imitates. It lives in the client
// alone (links, sing-box file, sheet), so it can change without the server.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vorn {

inline constexpr std::string_view defaultFingerprint = "chrome";

// The names both sing-box and Xray accept, the default first.
inline constexpr std::array<std::string_view, 10> fingerprints = {
    "chrome", "firefox", "safari", "ios", "android", "edge", "360", "qq", "random", "randomized"};

// Throws Error "want one of chrome, firefox, ..." for any other name (the
// flag parser puts the value before it).
void checkFingerprint(std::string_view name);

// How a record keeps `name`: empty for the default, so that records of
// default launches stay as they were before the choice existed.
std::string recordedFingerprint(std::string_view name);

}  // namespace vorn
