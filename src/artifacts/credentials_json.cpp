#include "artifacts/credentials_json.h"

#include "base/json_writer.h"

namespace vorn {

namespace {

constexpr int proxyPort = 443;

JsonValue textOrNull(const std::string& text) {
  if (text.empty()) return nullptr;
  return text;
}

JsonValue timeOrNull(const std::optional<Timestamp>& t) {
  if (!t || t->isZero()) return nullptr;
  Timestamp utc = *t;
  utc.offsetSeconds = 0;
  return formatRFC3339(utc);
}

JsonValue vlessProfile(std::string_view uuid, std::string_view shortID) {
  return JsonValue::record().add("uuid", uuid).add("short_id", shortID);
}

// The settings the links and the sing-box file carry, by hand.
JsonValue vless(const ClientParams& p) {
  const Secrets& s = *p.Secrets;
  return JsonValue::record()
      .add("address", p.IP)
      .add("port", proxyPort)
      .add("transport", "tcp")
      .add("security", "reality")
      .add("flow", "xtls-rprx-vision")
      .add("sni", p.SNI)
      .add("fingerprint", p.Fingerprint)
      .add("public_key", s.RealityPublicKey)
      .add("phone", vlessProfile(s.UUIDPhone, s.ShortIDPhone))
      .add("laptop", vlessProfile(s.UUIDLaptop, s.ShortIDLaptop));
}

JsonValue hysteria2(const ClientParams& p) {
  const Secrets& s = *p.Secrets;
  return JsonValue::record()
      .add("address", p.IP)
      .add("port", proxyPort)
      .addUnlessEmpty("hop_ports", p.HopPorts ? formatPortRange(*p.HopPorts) : "")
      .add("password", s.HY2Password)
      .add("obfs", "salamander")
      .add("obfs_password", s.HY2ObfsPassword)
      .add("sni", p.SNI)
      .add("insecure", true)
      .add("pin_sha256", s.CertPin);
}

JsonValue filesJson(const std::optional<ArtifactPaths>& files) {
  if (!files) return nullptr;
  return JsonValue::record()
      .add("credentials", files->credPath)
      .add("sing_box", files->singboxPath);
}

}  // namespace

std::string CredentialsJSON(const ClientParams& p, const Deployment& d,
                            const std::optional<ArtifactPaths>& files) {
  auto links = JsonValue::record()
                   .add("phone", phoneLink(p))
                   .add("laptop", laptopLink(p))
                   .add("hysteria2", hysteria2Link(p));
  return marshalIndent(JsonValue::record()
                           .add("deployment_id", d.ID)
                           .add("region", textOrNull(d.Region))
                           .add("instance_id", textOrNull(d.InstanceID))
                           .add("instance_type", textOrNull(d.InstanceType))
                           .add("public_ip", p.IP)
                           .add("sni", p.SNI)
                           .add("launched_at", timeOrNull(d.CreatedAt))
                           .add("expires_at", timeOrNull(d.ExpiresAt))
                           .add("links", links)
                           .add("vless_reality", vless(p))
                           .add("hysteria2", hysteria2(p))
                           .add("files", filesJson(files))) +
         "\n";
}

}  // namespace vorn
