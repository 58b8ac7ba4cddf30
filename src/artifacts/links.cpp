#include "artifacts/links.h"

#include <initializer_list>
#include <utility>

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/json_writer.h"

namespace vorn {

namespace {

bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

template <typename Keep>
std::string percentEscape(std::string_view v, Keep keep, bool spaceAsPlus) {
  std::string out;
  for (char c : v) {
    if (keep(c)) {
      out += c;
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  return out;
}

using Pairs = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// The pairs in the order given; sorting them would change the links.
template <typename Escape>
std::string query(Pairs pairs, Escape escape) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    out += key;
    out += '=';
    out += escape(value);
  }
  return out;
}

std::string linkLabel(const ClientParams& p, std::string_view kind) {
  return fmt::format("{}-{}", p.ServerTag.empty() ? "Proxy" : p.ServerTag, kind);
}

}  // namespace

std::string queryEscape(std::string_view v) { return percentEscape(v, unreserved, true); }

std::string pathSegmentEscape(std::string_view v) {
  auto keep = [](char c) {
    return unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
  };
  return percentEscape(v, keep, false);
}

std::string escapeQueryValue(std::string_view v) {
  std::string escaped = queryEscape(v);
  std::string out;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    if (escaped.compare(i, 3, "%3A") == 0) {
      out += ':';
      i += 2;
    } else {
      out += escaped[i];
    }
  }
  return out;
}

std::string vlessURI(const ClientParams& p, std::string_view uuid, std::string_view shortID,
                     std::string_view label) {
  std::string q = query({{"encryption", "none"},
                         {"flow", "xtls-rprx-vision"},
                         {"security", "reality"},
                         {"sni", p.SNI},
                         {"fp", p.Fingerprint},
                         {"pbk", p.Secrets->RealityPublicKey},
                         {"sid", shortID},
                         {"type", "tcp"},
                         {"headerType", "none"}},
                        queryEscape);
  return fmt::format("vless://{}@{}:443?{}#{}", uuid, p.IP, q, pathSegmentEscape(label));
}

std::string hysteria2URI(const ClientParams& p, std::string_view label) {
  const auto& s = *p.Secrets;
  std::string q = query({{"insecure", "1"},
                         {"sni", p.SNI},
                         {"obfs", "salamander"},
                         {"obfs-password", s.HY2ObfsPassword},
                         {"pinSHA256", s.CertPin}},
                        escapeQueryValue);
  // Hysteria's multi-port address: 443 and the range, which clients hop across.
  std::string ports = p.HopPorts ? "443," + formatPortRange(*p.HopPorts) : "443";
  return fmt::format("hysteria2://{}@{}:{}?{}#{}", queryEscape(s.HY2Password), p.IP, ports, q,
                     pathSegmentEscape(label));
}

std::string phoneLink(const ClientParams& p) {
  return vlessURI(p, p.Secrets->UUIDPhone, p.Secrets->ShortIDPhone, linkLabel(p, "Phone-REALITY"));
}

std::string laptopLink(const ClientParams& p) {
  return vlessURI(p, p.Secrets->UUIDLaptop, p.Secrets->ShortIDLaptop,
                  linkLabel(p, "Laptop-REALITY"));
}

std::string hysteria2Link(const ClientParams& p) { return hysteria2URI(p, linkLabel(p, "HY2")); }

std::string xhttpLink(const ClientParams& p) {
  const auto& s = *p.Secrets;
  std::string q = query({{"encryption", "none"},
                         {"security", "reality"},
                         {"sni", p.SNI},
                         {"fp", p.Fingerprint},
                         {"pbk", s.RealityPublicKey},
                         {"sid", s.ShortIDPhone},
                         {"type", "xhttp"},
                         {"path", s.XHTTPPath},
                         {"mode", "auto"}},
                        queryEscape);
  return fmt::format("vless://{}@{}:{}?{}#{}", s.UUIDPhone, p.IP, *p.XHTTPPort, q,
                     pathSegmentEscape(linkLabel(p, "XHTTP-REALITY")));
}

namespace {

// The share-link JSON of the Xray-based apps, whose `type` carries the
// transport's mode where it has one (XHTTP's) and "none" otherwise.
std::string vmessJSON(const ClientParams& p, std::string_view kind, std::string_view net,
                      std::string_view type, std::string_view path) {
  const CdnSecrets& s = *p.Secrets->Cdn;
  // aes-128-gcm keeps the payload encrypted between the client and the box,
  // so CloudFront, which ends the outer TLS, sees only ciphertext.
  const std::string label = linkLabel(p, kind);
  std::string out;
  for (const auto& [key, value] : Pairs{{"v", "2"},
                                        {"ps", label},
                                        {"add", p.CdnDomain},
                                        {"port", "443"},
                                        {"id", s.VMessUUID},
                                        {"aid", "0"},
                                        {"scy", "aes-128-gcm"},
                                        {"net", net},
                                        {"type", type},
                                        {"host", p.CdnDomain},
                                        {"path", path},
                                        {"tls", "tls"},
                                        {"sni", p.CdnDomain}}) {
    out += out.empty() ? "{" : ",";
    out += jsonQuote(key) + ":" + jsonQuote(value);
  }
  return out + "}";
}

}  // namespace

std::string vmessCdnJSON(const ClientParams& p) {
  return vmessJSON(p, "CDN", "ws", "none", p.Secrets->Cdn->WSPath);
}

std::string vmessCdnXHTTPJSON(const ClientParams& p) {
  return vmessJSON(p, "CDN-XHTTP", "xhttp", cdnXHTTPMode, p.Secrets->XHTTPPath);
}

std::string cdnXHTTPLink(const ClientParams& p) {
  return "vmess://" + base64Std(vmessCdnXHTTPJSON(p));
}

std::string cdnLink(const ClientParams& p) { return "vmess://" + base64Std(vmessCdnJSON(p)); }

}  // namespace vorn
