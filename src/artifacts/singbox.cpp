#include "artifacts/singbox.h"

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

JsonValue selector() {
  return sbOutbound("selector", "proxy")
      .addUnlessEmpty("outbounds", JsonValue::array({"vless-reality", "hysteria2"}))
      .addUnlessEmpty("default", "vless-reality");
}

JsonValue vlessOutbound(const ClientParams& p) {
  const auto& s = *p.Secrets;
  auto utls = JsonValue::record().add("enabled", true).add("fingerprint", "chrome");
  auto reality = JsonValue::record()
                     .add("enabled", true)
                     .add("public_key", s.RealityPublicKey)
                     .add("short_id", s.ShortIDLaptop);
  return sbOutbound("vless", "vless-reality")
      .addUnlessEmpty("server", p.IP)
      .addUnlessEmpty("server_port", 443)
      .addUnlessEmpty("uuid", s.UUIDLaptop)
      .addUnlessEmpty("flow", "xtls-rprx-vision")
      .add("tls", sbTLS(p.SNI).add("utls", utls).add("reality", reality));
}

JsonValue hysteria2Outbound(const ClientParams& p) {
  const auto& s = *p.Secrets;
  auto obfs = JsonValue::record().add("type", "salamander").add("password", s.HY2ObfsPassword);
  return sbOutbound("hysteria2", "hysteria2")
      .addUnlessEmpty("server", p.IP)
      .addUnlessEmpty("server_port", 443)
      .addUnlessEmpty("password", s.HY2Password)
      .add("obfs", obfs)
      .add("tls",
           sbTLS(p.SNI).addUnlessEmpty("certificate", JsonValue::array(certLines(s.CertPEM))));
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
  auto dnsServer = JsonValue::object()
                       .add("type", "https")
                       .add("tag", "dns-proxy")
                       .add("server", settings::dohResolver)
                       .add("detour", "proxy");
  auto document =
      JsonValue::object()
          .add("log", JsonValue::object().add("level", "warn").add("timestamp", true))
          .add("dns", JsonValue::object()
                          .add("servers", JsonValue::array().push(dnsServer))
                          .add("strategy", "prefer_ipv4"))
          .add("inbounds", JsonValue::array().push(JsonValue::object()
                                                       .add("type", "mixed")
                                                       .add("tag", "in")
                                                       .add("listen", "127.0.0.1")
                                                       .add("listen_port", 1080)))
          .add(
              "outbounds",
              JsonValue::array().push(selector()).push(vlessOutbound(p)).push(hysteria2Outbound(p)))
          .add("route", JsonValue::object()
                            .add("final", "proxy")
                            .add("rules", JsonValue::array()
                                              .push(JsonValue::object().add("action", "sniff"))
                                              .push(JsonValue::object()
                                                        .add("action", "hijack-dns")
                                                        .add("protocol", "dns"))));
  return marshalIndent(document);
}

}  // namespace vorn
