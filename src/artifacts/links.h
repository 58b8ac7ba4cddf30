// Share links: one-line URLs that client apps import as a complete profile.
// The server script writes the same three links, so both sides must agree
// on every byte: key order, escaping and labels.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "artifacts/fingerprint.h"
#include "base/port_range.h"
#include "payload/secrets.h"

namespace vorn {

// What every client artifact is rendered from.
struct ClientParams {
  std::string IP;
  std::string SNI;
  // Shared with the record it came from; never null.
  std::shared_ptr<const vorn::Secrets> Secrets;
  // Hysteria's clients hop between 443 and these UDP ports when given.
  std::optional<PortRange> HopPorts{};
  std::string Fingerprint{defaultFingerprint};
  // "<id>-<region>" where the links and outbounds of several servers meet,
  // so that an app can tell them apart: names and tags then start with it.
  // Empty for one server, whose labels stay fixed.
  std::string ServerTag{};
  // The CloudFront domain of the CDN route, whose secrets are Secrets->Cdn;
  // empty for a server without one, or before CloudFront made it.
  std::string CdnDomain{};
  // The XHTTP inbound's TCP port, whose path is Secrets->XHTTPPath; nullopt
  // for a server without one.
  std::optional<int> XHTTPPort{};

  bool hasCdnRoute() const { return !CdnDomain.empty() && Secrets->Cdn.has_value(); }
  bool hasXHTTP() const { return XHTTPPort.has_value() && !Secrets->XHTTPPath.empty(); }
  bool hasCdnXHTTP() const { return hasCdnRoute() && hasXHTTP(); }
};

std::string vlessURI(const ClientParams& p, std::string_view uuid, std::string_view shortID,
                     std::string_view label);
std::string hysteria2URI(const ClientParams& p, std::string_view label);

// The three links of a deployment, labelled "Proxy-Phone-REALITY",
// "Proxy-Laptop-REALITY" and "Proxy-HY2", or with the server's tag in
// place of "Proxy".
std::string phoneLink(const ClientParams& p);
std::string laptopLink(const ClientParams& p);
std::string hysteria2Link(const ClientParams& p);

// The phone's VLESS + REALITY over XHTTP (mode auto), labelled
// "Proxy-XHTTP-REALITY" or "<tag>-XHTTP-REALITY": no flow, which Vision
// keeps for raw TCP, and no `extra`, which several apps cannot parse. Only
// for a ClientParams hasXHTTP.
std::string xhttpLink(const ClientParams& p);

// The CDN route's VMess (AEAD) over WebSocket over TLS to the distribution,
// labelled "Proxy-CDN" or "<tag>-CDN": the JSON object that the link
// encodes, and the "vmess://" link. Only for a ClientParams hasCdnRoute.
std::string vmessCdnJSON(const ClientParams& p);
std::string cdnLink(const ClientParams& p);

// XHTTP's mode through the distribution: one POST per packet up, which any
// HTTP middlebox passes, where a streamed upload would be buffered.
inline constexpr std::string_view cdnXHTTPMode = "packet-up";

// The CDN route's VMess over XHTTP to the same distribution, on the XHTTP
// path, labelled "Proxy-CDN-XHTTP" or "<tag>-CDN-XHTTP", for the Xray-based
// apps: `net` "xhttp" and the mode in `type`, as they read it. Only for a
// ClientParams hasCdnXHTTP.
std::string vmessCdnXHTTPJSON(const ClientParams& p);
std::string cdnXHTTPLink(const ClientParams& p);

// Go's url.QueryEscape: A-Z a-z 0-9 - _ . ~ kept, space as "+", the rest %XX.
std::string queryEscape(std::string_view v);
// Go's url.PathEscape: also keeps $ & + : = @; space is "%20".
std::string pathSegmentEscape(std::string_view v);
// queryEscape with colons kept, so a certificate pin stays readable.
std::string escapeQueryValue(std::string_view v);

}  // namespace vorn
