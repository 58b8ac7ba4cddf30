#include "artifacts/subscription.h"

#include <fmt/format.h>

#include "artifacts/singbox.h"
#include "base/encoding.h"

namespace vorn {

namespace {

ClientParams withPlaceholders(ClientParams p) {
  p.IP = publicIPPlaceholder;
  p.CdnDomain = cdnDomainPlaceholder;
  return p;
}

}  // namespace

std::string profileTitle(std::string_view deploymentID) {
  return fmt::format("vorn {}", deploymentID);
}

std::string subscriptionTemplate(const ClientParams& p, std::string_view title) {
  ClientParams t = withPlaceholders(p);
  std::string links = fmt::format("{}\n{}\n{}\n", phoneLink(t), laptopLink(t), hysteria2Link(t));
  if (t.hasXHTTP()) links += xhttpLink(t) + "\n";
  links += fmt::format("vmess://{}\n", vmessCdnJSON(t));
  if (t.hasCdnXHTTP()) links += fmt::format("vmess://{}\n", vmessCdnXHTTPJSON(t));
  return fmt::format("#profile-title: base64:{}\n#profile-update-interval: 1\n{}", base64Std(title),
                     links);
}

std::string singBoxProfileTemplate(const ClientParams& p) {
  return SingBoxTunProfile(withPlaceholders(p));
}

}  // namespace vorn
