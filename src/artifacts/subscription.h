// The subscription that a server with a CDN route serves through its
// distribution: vorn renders both files with placeholders for what only the
// box learns (its public address, at every boot, and its distribution's
// domain), and the box puts them in.
#pragma once

#include <string>
#include <string_view>

#include "artifacts/links.h"

namespace vorn {

inline constexpr std::string_view publicIPPlaceholder = "VORN_PUBLIC_IP";
inline constexpr std::string_view cdnDomainPlaceholder = "VORN_CDN_DOMAIN";

// The name the apps show for the subscription: "vorn <id>".
std::string profileTitle(std::string_view deploymentID);

// The share links, one a line, after the lines "#profile-title:
// base64:<title>" and "#profile-update-interval: 1": the direct ones (the
// XHTTP link last, for a server with it), then the CDN ones. A CDN link
// stands as "vmess://" and its JSON unencoded, since a placeholder inside base64 could
// not be replaced: the box encodes it after putting the domain in, then
// encodes the whole body. Only for a ClientParams whose Secrets has Cdn.
std::string subscriptionTemplate(const ClientParams& p, std::string_view title);

// The server's sing-box remote profile for the phone apps,
// SingBoxTunProfile with the placeholders.
std::string singBoxProfileTemplate(const ClientParams& p);

}  // namespace vorn
