#include "artifacts/cdn_clients.h"

#include "artifacts/cdn_route.h"

namespace vorn {

CdnClientLinks cdnClientLinks(const ClientParams& p, std::string_view deploymentID) {
  const CdnSecrets& s = *p.Secrets->Cdn;
  std::string profileURL = singBoxProfileURL(p.CdnDomain, s);
  // The ID alone names the profile: a longer name would push the link's QR
  // code past a 24-line terminal.
  std::string importLink = singBoxImportLink(profileURL, deploymentID);
  return {subscriptionURL(p.CdnDomain, s), std::move(profileURL), std::move(importLink)};
}

}  // namespace vorn
