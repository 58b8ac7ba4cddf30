#include "artifacts/cdn_route.h"

#include <algorithm>

#include <fmt/format.h>

#include "artifacts/links.h"
#include "base/error.h"

namespace vorn {

namespace {

bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isUpperAlnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string subscriptionURL(std::string_view domain, const CdnSecrets& s) {
  return fmt::format("https://{}/{}/sub", domain, s.SubPath);
}

std::string singBoxProfileURL(std::string_view domain, const CdnSecrets& s) {
  return fmt::format("https://{}/{}/sing-box.json", domain, s.SubPath);
}

std::string singBoxImportLink(std::string_view profileURL, std::string_view name) {
  return fmt::format("sing-box://import-remote-profile?url={}#{}", queryEscape(profileURL),
                     pathSegmentEscape(name));
}

void checkDistributionID(std::string_view id) {
  if (id.empty() || id.size() > 32 || !std::all_of(id.begin(), id.end(), isUpperAlnum)) {
    throw Error("want a CloudFront distribution ID (capitals and digits)");
  }
}

void checkDistributionDomain(std::string_view domain) {
  constexpr std::string_view suffix = ".cloudfront.net";
  bool ok = domain.size() > suffix.size() + 1 && domain.size() <= 64 && domain.front() == 'd' &&
            domain.ends_with(suffix);
  if (ok) {
    std::string_view label = domain.substr(0, domain.size() - suffix.size());
    ok = std::all_of(label.begin(), label.end(), isLowerAlnum);
  }
  if (!ok) throw Error("want a CloudFront domain d….cloudfront.net");
}

}  // namespace vorn
