// The CDN route of a server launched with --cdn: a CloudFront distribution in
// front of a WebSocket path on the box, through which the subscription is
// served too. What the cloud handed out lives here; the secrets live with the
// others (CdnSecrets).
#pragma once

#include <string>
#include <string_view>

#include "payload/secrets.h"

namespace vorn {

struct CdnRoute {
  // Both empty until CloudFront made the distribution.
  std::string DistributionID{};
  std::string Domain{};  // "d….cloudfront.net"
  // The security group that holds the origin port's rule alone, when the
  // prefix list's weight did not fit in the server's own; empty otherwise.
  std::string OriginSecurityGroupID{};

  bool operator==(const CdnRoute&) const = default;
};

// The plain-HTTP port of the box that only CloudFront reaches.
inline constexpr int cdnOriginPort = 8080;
// The header CloudFront adds to every origin request, carrying
// CdnSecrets::OriginToken.
inline constexpr std::string_view cdnOriginHeader = "X-Origin-Token";

// "https://<domain>/<sub path>/sub": the share links, for the Xray-based apps.
std::string subscriptionURL(std::string_view domain, const CdnSecrets& s);
// "https://<domain>/<sub path>/sing-box.json": the sing-box remote profile.
std::string singBoxProfileURL(std::string_view domain, const CdnSecrets& s);
// "sing-box://import-remote-profile?url=<percent-encoded URL>#<name>".
std::string singBoxImportLink(std::string_view profileURL, std::string_view name);

// Throws Error with the reason alone when a recorded value has not the form
// CloudFront gives it: an ID of capitals and digits, a domain
// "d<letters and digits>.cloudfront.net".
void checkDistributionID(std::string_view id);
void checkDistributionDomain(std::string_view domain);

}  // namespace vorn
