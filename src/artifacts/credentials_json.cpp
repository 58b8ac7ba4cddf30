#include "artifacts/credentials_json.h"

#include "artifacts/cdn_clients.h"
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

JsonValue vlessXHTTP(const ClientParams& p) {
  const Secrets& s = *p.Secrets;
  return JsonValue::record()
      .add("address", p.IP)
      .add("port", *p.XHTTPPort)
      .add("transport", "xhttp")
      .add("path", s.XHTTPPath)
      .add("mode", "auto")
      .add("security", "reality")
      .add("sni", p.SNI)
      .add("fingerprint", p.Fingerprint)
      .add("public_key", s.RealityPublicKey)
      .add("uuid", s.UUIDPhone)
      .add("short_id", s.ShortIDPhone);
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

JsonValue vmessCdn(const ClientParams& p) {
  const CdnSecrets& s = *p.Secrets->Cdn;
  return JsonValue::record()
      .add("address", p.CdnDomain)
      .add("port", proxyPort)
      .add("uuid", s.VMessUUID)
      .add("alter_id", 0)
      .add("security", "aes-128-gcm")
      .add("transport", "ws")
      .add("path", s.WSPath)
      .add("host", p.CdnDomain)
      .add("tls", true)
      .add("sni", p.CdnDomain);
}

// The distribution and what it serves, before the links.
void addCdnRoute(JsonValue& doc, const ClientParams& p, const Deployment& d) {
  CdnClientLinks links = cdnClientLinks(p, d.ID);
  auto distribution =
      JsonValue::record().add("id", d.Cdn->DistributionID).add("domain", p.CdnDomain);
  doc.add("distribution", distribution)
      .add("subscription_url", links.subscriptionURL)
      .add("sing_box_profile_url", links.profileURL)
      .add("sing_box_import_link", links.importLink);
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
  auto doc = JsonValue::record()
                 .add("deployment_id", d.ID)
                 .add("region", textOrNull(d.Region))
                 .add("instance_id", textOrNull(d.InstanceID))
                 .add("instance_type", textOrNull(d.InstanceType))
                 .add("public_ip", p.IP)
                 .add("sni", p.SNI)
                 .add("launched_at", timeOrNull(d.CreatedAt))
                 .add("expires_at", timeOrNull(d.ExpiresAt));
  // The CDN route's members are left out, not null, for a server without
  // one, as the hopping ports are: older readers see the document unchanged.
  if (p.hasXHTTP()) links.add("xhttp", xhttpLink(p));
  if (p.hasCdnRoute()) {
    addCdnRoute(doc, p, d);
    links.add("cdn", cdnLink(p));
  }
  if (p.hasCdnXHTTP()) links.add("cdn_xhttp", cdnXHTTPLink(p));
  doc.add("links", links).add("vless_reality", vless(p));
  if (p.hasXHTTP()) doc.add("vless_xhttp", vlessXHTTP(p));
  doc.add("hysteria2", hysteria2(p));
  if (p.hasCdnRoute()) doc.add("vmess_cdn", vmessCdn(p));
  return marshalIndent(doc.add("files", filesJson(files))) + "\n";
}

}  // namespace vorn
