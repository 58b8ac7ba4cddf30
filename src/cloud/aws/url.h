// The parts of an HTTP(S) address that signing and sending need, and the
// percent-encodings AWS uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::aws {

struct Url {
  std::string scheme;  // lower case: "https" or "http"
  std::string host;    // lower case; IPv6 literals keep their brackets
  std::optional<int> port;
  std::string path;   // as written, "" when absent
  std::string query;  // as written, without "?"
};

// Parses an absolute http or https address; throws on anything else.
Url parseUrl(std::string_view text);

// The Host header value: the host, plus the port when it is not the
// scheme's default.
std::string hostHeader(const Url& url);

// RFC 3986 encoding: A-Z a-z 0-9 - _ . ~ stay, everything else is %XX
// (upper case); "/" stays when `keepSlash`.
std::string uriEncode(std::string_view text, bool keepSlash = false);

// Decodes %XX escapes (and "+" as a space when `plusIsSpace`); invalid
// escapes are kept as written.
std::string uriDecode(std::string_view text, bool plusIsSpace = false);

}  // namespace vorn::aws
