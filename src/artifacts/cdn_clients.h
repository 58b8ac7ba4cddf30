// What a server's CDN route hands its clients: the subscription that the
// Xray-based apps follow, and the sing-box remote profile with the link that
// imports it. All of them name the distribution, never the server's
// address, so they outlive a new address.
#pragma once

#include <string>
#include <string_view>

#include "artifacts/links.h"

namespace vorn {

struct CdnClientLinks {
  std::string subscriptionURL;
  std::string profileURL;
  std::string importLink;  // names the profile after the deployment
};

// Only for a ClientParams hasCdnRoute.
CdnClientLinks cdnClientLinks(const ClientParams& p, std::string_view deploymentID);

}  // namespace vorn
