// The sing-box client configuration for the laptop profile: a local SOCKS
// and HTTP listener on 127.0.0.1:1080 that prefers VLESS + REALITY and falls
// back to Hysteria 2, with DNS over HTTPS through the proxy.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "artifacts/links.h"

namespace vorn {

// The document without a trailing newline. A server with a CDN route also
// gets the VMess outbound "vmess-cdn" through its distribution, and then
// the selector "proxy" defaults to a urltest group "auto" over all three, as
// in SingBoxAllConfig.
std::string SingBoxConfig(const ClientParams& p);

// The same outbounds, group and DNS for sing-box's phone apps, which import
// it as a remote profile: a tun inbound carries the device's traffic, and
// the proxy's own connections leave by the default interface, their names
// resolved by the system, so that they do not loop back into the tunnel.
std::string SingBoxTunProfile(const ClientParams& p);

// One configuration for every server in `servers`, each with its
// ServerTag: each server's outbounds, tagged "<tag>-vless-reality",
// "<tag>-hysteria2" and, with a CDN route, "<tag>-vmess-cdn", a urltest
// group "auto" over all of them, and the selector "proxy" that everything
// goes through, set to "auto". Without a trailing newline.
std::string SingBoxAllConfig(const std::vector<ClientParams>& servers);

// The PEM text as a list of lines: outer white space trimmed, split at "\n",
// trailing "\r" removed. An empty text gives one empty line.
std::vector<std::string> certLines(std::string_view pem);

}  // namespace vorn
