#include "cloud/aws/url.h"

#include <algorithm>
#include <cctype>

#include "base/error.h"
#include "base/quote.h"

namespace vorn::aws {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int> parsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    port = port * 10 + (c - '0');
  }
  if (port == 0 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

Url parseUrl(std::string_view text) {
  auto invalid = [&] { return errorf("invalid endpoint address {}", goQuote(text)); };
  auto schemeEnd = text.find("://");
  if (schemeEnd == std::string_view::npos) throw invalid();
  Url url;
  url.scheme = lower(text.substr(0, schemeEnd));
  if (url.scheme != "https" && url.scheme != "http") throw invalid();
  auto rest = text.substr(schemeEnd + 3);
  auto authorityEnd = rest.find_first_of("/?#");
  auto authority = rest.substr(0, authorityEnd);
  rest = authorityEnd == std::string_view::npos ? "" : rest.substr(authorityEnd);
  if (authority.find('@') != std::string_view::npos) {
    // Not echoed: the part before "@" may be a password.
    throw Error("invalid endpoint address: user information is not allowed");
  }

  auto portSep = authority.rfind(':');
  if (portSep != std::string_view::npos && authority.find(']', portSep) == std::string_view::npos) {
    url.port = parsePort(authority.substr(portSep + 1));
    if (!url.port) throw invalid();
    authority = authority.substr(0, portSep);
  }
  if (authority.empty()) throw invalid();
  url.host = lower(authority);

  rest = rest.substr(0, rest.find('#'));
  auto querySep = rest.find('?');
  url.path = std::string(rest.substr(0, querySep));
  if (querySep != std::string_view::npos) url.query = std::string(rest.substr(querySep + 1));
  return url;
}

std::string hostHeader(const Url& url) {
  int defaultPort = url.scheme == "https" ? 443 : 80;
  if (!url.port || *url.port == defaultPort) return url.host;
  return url.host + ":" + std::to_string(*url.port);
}

std::string uriEncode(std::string_view text, bool keepSlash) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isUnreserved(c) || (keepSlash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string uriDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

}  // namespace vorn::aws
