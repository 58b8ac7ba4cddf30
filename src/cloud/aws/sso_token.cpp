#include "cloud/aws/sso_token.h"

#include <optional>

#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/error.h"
#include "base/files.h"
#include "base/quote.h"
#include "cloud/aws/timestamps.h"

namespace vorn::aws {

namespace {

// A token file is a few hundred bytes; the cap keeps a hostile one from
// filling memory.
constexpr std::size_t tokenFileLimit = mebibyte;

std::string sha1(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha1(), nullptr) != 1) {
    throw openSSLError();
  }
  return std::string(reinterpret_cast<const char*>(digest), size);
}

// Older AWS CLI versions wrote "2021-06-04T18:21:44UTC".
std::optional<std::chrono::system_clock::time_point> parseExpiry(std::string text) {
  if (text.ends_with("UTC")) text.replace(text.size() - 3, 3, "Z");
  return parseISO8601Expiry(text);
}

std::string signInHint(const std::string& profile) {
  return fmt::format("run \"aws sso login --profile {}\" to sign in", profile);
}

}  // namespace

std::string ssoTokenPath(const std::string& cacheDir, std::string_view key) {
  return cacheDir + "/" + hexLower(sha1(key)) + ".json";
}

SSOToken readSSOToken(const std::string& path, const std::string& profile,
                      std::chrono::system_clock::time_point now) {
  std::optional<std::string> text;
  try {
    text = readFileIfExists(path, tokenFileLimit);
  } catch (const Error& e) {
    throw wrapf(e, "read the cached SSO token for profile {}: ", goQuote(profile));
  }
  if (!text) {
    throw errorf("no cached SSO token for profile {} at {}; {}", goQuote(profile), path,
                 signInHint(profile));
  }
  // The parser's own messages would quote the token.
  nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
  auto field = [&](const char* key) {
    auto it = document.is_object() ? document.find(key) : document.end();
    return it != document.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  SSOToken token{field("accessToken"), {}};
  auto expiresAt = parseExpiry(field("expiresAt"));
  if (token.accessToken.empty() || !expiresAt) {
    throw errorf("the cached SSO token at {} lacks a valid accessToken or expiresAt; {}", path,
                 signInHint(profile));
  }
  token.expiresAt = *expiresAt;
  if (token.expiresAt <= now) {
    throw errorf("the SSO session of profile {} has expired; {}", goQuote(profile),
                 signInHint(profile));
  }
  return token;
}

}  // namespace vorn::aws
