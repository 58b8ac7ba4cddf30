// The credentials of a deployment as one JSON document, for programs: the
// share links and what a client needs to connect, without the secrets only
// the server uses (the REALITY private key, the certificate's key).
#pragma once

#include <optional>
#include <string>

#include "artifacts/sheet.h"
#include "artifacts/state.h"

namespace vorn {

// Indented as records are, with a final newline. The address and
// credentials come from `p`, the rest from `d`; `files` names the client
// files written, if any. A server with a CDN route also gets its
// "distribution", subscription and sing-box profile URLs, the import link,
// the "cdn" link and the "vmess_cdn" settings; a server with an XHTTP
// inbound, the "xhttp" link and the "vless_xhttp" settings, and with both,
// the "cdn_xhttp" link. Others have no such members.
std::string CredentialsJSON(const ClientParams& p, const Deployment& d,
                            const std::optional<ArtifactPaths>& files);

}  // namespace vorn
