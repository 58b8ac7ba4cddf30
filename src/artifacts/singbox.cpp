#include "artifacts/singbox.h"

#include <fmt/format.h>

#include "base/json_writer.h"
#include "base/utf8.h"
#include "settings.h"

namespace vorn {

namespace {

// Unicode's White_Space, as Go's strings.TrimSpace trims it.
bool isSpace(char32_t r) {
  switch (r) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
  }
  return r >= 0x2000 && r <= 0x200A;
}

std::string_view trimSpace(std::string_view text) {
  std::size_t begin = text.size(), end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    auto rune = utf8::decode(text, pos);
    if (!isSpace(rune.value)) {
      begin = std::min(begin, pos);
      end = pos + rune.width;
    }
    pos += rune.width;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

// The client records of sing-box: members in field order, some left out
// when empty.
JsonValue sbOutbound(std::string_view type, std::string_view tag) {
  return JsonValue::record().add("type", type).add("tag", tag);
}

JsonValue sbTLS(std::string_view serverName) {
  return JsonValue::record().add("enabled", true).add("server_name", serverName);
}

// "vless-reality" or "hysteria2", after the server's tag among several.
std::string outboundTag(const ClientParams& p, std::string_view kind) {
  return p.ServerTag.empty() ? std::string(kind) : fmt::format("{}-{}", p.ServerTag, kind);
}

std::string vlessTag(const ClientParams& p) { return outboundTag(p, "vless-reality"); }

std::string hysteria2Tag(const ClientParams& p) { return outboundTag(p, "hysteria2"); }

std::string vmessCdnTag(const ClientParams& p) { return outboundTag(p, "vmess-cdn"); }

JsonValue selector(const ClientParams& p) {
  return sbOutbound("selector", "proxy")
      .addUnlessEmpty("outbounds", JsonValue::array({vlessTag(p), hysteria2Tag(p)}))
      .addUnlessEmpty("default", vlessTag(p));
}

// The fastest member wins, and a dead one gives way within a minute: every
// member is probed each 30 s, and a probe gives up after 15 s. A probe is one
// HEAD request through the member; plain HTTP spares it a second TLS
// handshake inside the already encrypted tunnel, which keeps it near 5 KB
// for VLESS and 1.5 KB for Hysteria 2. Probing stops 5 minutes after the
// last connection. A switch cuts the connections of the route left, so a
// route must be 100 ms faster to replace a working one, or jitter would.
JsonValue urltestGroup(const std::vector<std::string>& members) {
  return sbOutbound("urltest", "auto")
      .add("outbounds", JsonValue::array(members))
      .add("url", "http://www.gstatic.com/generate_204")
      .add("interval", "30s")
      .add("tolerance", 100)
      .add("idle_timeout", "5m")
      .add("interrupt_exist_connections", true);
}

JsonValue vlessOutbound(const ClientParams& p) {
  const auto& s = *p.Secrets;
  auto utls = JsonValue::record().add("enabled", true).add("fingerprint", p.Fingerprint);
  auto reality = JsonValue::record()
                     .add("enabled", true)
                     .add("public_key", s.RealityPublicKey)
                     .add("short_id", s.ShortIDLaptop);
  return sbOutbound("vless", vlessTag(p))
      .addUnlessEmpty("server", p.IP)
      .addUnlessEmpty("server_port", 443)
      .addUnlessEmpty("uuid", s.UUIDLaptop)
      .addUnlessEmpty("flow", "xtls-rprx-vision")
      .add("tls", sbTLS(p.SNI).add("utls", utls).add("reality", reality));
}

JsonValue hysteria2Outbound(const ClientParams& p) {
  const auto& s = *p.Secrets;
  auto obfs = JsonValue::record().add("type", "salamander").add("password", s.HY2ObfsPassword);
  auto outbound = sbOutbound("hysteria2", hysteria2Tag(p))
                      .addUnlessEmpty("server", p.IP)
                      .add("server_port", 443);
  if (p.HopPorts) {
    // server_port no longer counts once server_ports is set: 443 is in the list.
    auto range = fmt::format("{}:{}", p.HopPorts->low, p.HopPorts->high);
    outbound.add("server_ports", JsonValue::array({"443:443", range})).add("hop_interval", "30s");
  }
  return outbound.addUnlessEmpty("password", s.HY2Password)
      .add("obfs", obfs)
      .add("tls",
           sbTLS(p.SNI).addUnlessEmpty("certificate", JsonValue::array(certLines(s.CertPEM))));
}

// VMess over WebSocket over TLS to the distribution. CloudFront speaks
// HTTP/1.1 to viewers, and a WebSocket upgrade needs it: the ALPN says so
// rather than leaving it to the TLS stack's defaults.
JsonValue vmessCdnOutbound(const ClientParams& p) {
  const CdnSecrets& s = *p.Secrets->Cdn;
  auto transport = JsonValue::record()
                       .add("type", "ws")
                       .add("path", s.WSPath)
                       .add("headers", JsonValue::object().add("Host", p.CdnDomain));
  return sbOutbound("vmess", vmessCdnTag(p))
      .add("server", p.CdnDomain)
      .add("server_port", 443)
      .add("uuid", s.VMessUUID)
      .add("security", "aes-128-gcm")
      .add("alter_id", 0)
      .add("tls", sbTLS(p.CdnDomain).add("alpn", JsonValue::array({"http/1.1"})))
      .add("transport", transport);
}

struct Member {
  std::string tag;
  JsonValue outbound;
};

// A server's outbounds in the order its group lists them.
void appendMembers(std::vector<Member>& members, const ClientParams& p) {
  members.push_back({vlessTag(p), vlessOutbound(p)});
  members.push_back({hysteria2Tag(p), hysteria2Outbound(p)});
  if (p.hasCdnRoute()) members.push_back({vmessCdnTag(p), vmessCdnOutbound(p)});
}

// Where a client's traffic comes in: a local SOCKS and HTTP listener on a
// desktop, or a tun interface that carries the whole device, as sing-box's
// phone apps need.
enum class Inbound { localListener, tun };

JsonValue inbound(Inbound kind) {
  if (kind == Inbound::localListener) {
    return JsonValue::object()
        .add("type", "mixed")
        .add("tag", "in")
        .add("listen", "127.0.0.1")
        .add("listen_port", 1080);
  }
  return JsonValue::object()
      .add("type", "tun")
      .add("tag", "tun-in")
      .add("address", JsonValue::array({"172.19.0.1/30", "fdfe:dcba:9876::1/126"}))
      .add("auto_route", true)
      .add("strict_route", true);
}

// The document around the outbounds: DNS through the proxy, everything
// routed to the outbound tagged "proxy". The proxy's own connections must
// not loop back into it: the names they dial (a distribution's, when
// `dialsNames`) are resolved by the system's resolver rather than through
// the proxy itself, and under a tun they leave by the default interface.
JsonValue clientDocument(JsonValue outbounds, Inbound kind, bool dialsNames) {
  auto dnsServers = JsonValue::array().push(JsonValue::object()
                                                .add("type", "https")
                                                .add("tag", "dns-proxy")
                                                .add("server", settings::dohResolver)
                                                .add("detour", "proxy"));
  auto route =
      JsonValue::object()
          .add("final", "proxy")
          .add("rules",
               JsonValue::array()
                   .push(JsonValue::object().add("action", "sniff"))
                   .push(JsonValue::object().add("action", "hijack-dns").add("protocol", "dns")));
  if (kind == Inbound::tun) route.add("auto_detect_interface", true);
  if (kind == Inbound::tun || dialsNames) {
    dnsServers.push(JsonValue::object().add("type", "local").add("tag", "dns-local"));
    route.add("default_domain_resolver", "dns-local");
  }
  return JsonValue::object()
      .add("log", JsonValue::object().add("level", "warn").add("timestamp", true))
      .add("dns",
           JsonValue::object().add("servers", std::move(dnsServers)).add("strategy", "prefer_ipv4"))
      .add("inbounds", JsonValue::array().push(inbound(kind)))
      .add("outbounds", std::move(outbounds))
      .add("route", std::move(route));
}

// The selector offers the automatic choice first, then each outbound by hand.
std::string failoverDocument(std::vector<Member> members, Inbound kind, bool dialsNames) {
  std::vector<std::string> tags;
  for (const Member& member : members) tags.push_back(member.tag);
  std::vector<std::string> choices{"auto"};
  choices.insert(choices.end(), tags.begin(), tags.end());
  auto choice = sbOutbound("selector", "proxy")
                    .add("outbounds", JsonValue::array(choices))
                    .add("default", "auto");
  JsonValue outbounds = JsonValue::array().push(std::move(choice)).push(urltestGroup(tags));
  for (Member& member : members) outbounds.push(std::move(member.outbound));
  return marshalIndent(clientDocument(std::move(outbounds), kind, dialsNames));
}

std::string serverDocument(const ClientParams& p, Inbound kind) {
  if (!p.hasCdnRoute()) {
    return marshalIndent(clientDocument(
        JsonValue::array().push(selector(p)).push(vlessOutbound(p)).push(hysteria2Outbound(p)),
        kind, false));
  }
  // A second road to the server: the group takes the fastest that works.
  std::vector<Member> members;
  appendMembers(members, p);
  return failoverDocument(std::move(members), kind, true);
}

}  // namespace

std::vector<std::string> certLines(std::string_view pem) {
  std::string_view rest = trimSpace(pem);
  std::vector<std::string> lines;
  for (;;) {
    auto newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (newline == std::string_view::npos) return lines;
    rest.remove_prefix(newline + 1);
  }
}

std::string SingBoxConfig(const ClientParams& p) {
  return serverDocument(p, Inbound::localListener);
}

std::string SingBoxTunProfile(const ClientParams& p) { return serverDocument(p, Inbound::tun); }

std::string SingBoxAllConfig(const std::vector<ClientParams>& servers) {
  std::vector<Member> members;
  bool dialsNames = false;
  for (const ClientParams& p : servers) {
    appendMembers(members, p);
    dialsNames = dialsNames || p.hasCdnRoute();
  }
  return failoverDocument(std::move(members), Inbound::localListener, dialsNames);
}

}  // namespace vorn
