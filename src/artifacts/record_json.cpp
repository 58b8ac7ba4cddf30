#include "artifacts/record_json.h"

#include <algorithm>
#include <array>
#include <utility>

#include "artifacts/cdn_route.h"
#include "artifacts/fingerprint.h"
#include "artifacts/hop_ports.h"
#include "base/error.h"
#include "base/ip_address.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/port_range.h"
#include "payload/ssh_host_key.h"

namespace vorn {

namespace {

// The secrets' members, in the order the file holds them.
constexpr std::array<std::pair<const char*, std::string Secrets::*>, 11> secretFields{{
    {"uuid_phone", &Secrets::UUIDPhone},
    {"uuid_laptop", &Secrets::UUIDLaptop},
    {"short_id_phone", &Secrets::ShortIDPhone},
    {"short_id_laptop", &Secrets::ShortIDLaptop},
    {"reality_private_key", &Secrets::RealityPrivateKey},
    {"reality_public_key", &Secrets::RealityPublicKey},
    {"hy2_password", &Secrets::HY2Password},
    {"hy2_obfs_password", &Secrets::HY2ObfsPassword},
    {"cert_pem", &Secrets::CertPEM},
    {"key_pem", &Secrets::KeyPEM},
    {"cert_pin", &Secrets::CertPin},
}};

// The CDN route's secrets, after the others; only a server launched with one
// has them.
constexpr std::array<std::pair<const char*, std::string CdnSecrets::*>, 4> cdnSecretFields{{
    {"cdn_vmess_uuid", &CdnSecrets::VMessUUID},
    {"cdn_ws_path", &CdnSecrets::WSPath},
    {"cdn_origin_token", &CdnSecrets::OriginToken},
    {"sub_path", &CdnSecrets::SubPath},
}};

// Puts back the members a newer version may have written, each after the
// member it followed in the file.
JsonValue withUnknown(JsonValue record, const std::vector<JsonRecordReader::Unknown>& unknown) {
  for (const auto& member : unknown) {
    record.insertAfter(member.after, member.name, JsonValue::raw(member.json));
  }
  return record;
}

JsonValue secretsJson(const Secrets& s, const std::vector<JsonRecordReader::Unknown>& unknown) {
  JsonValue record = JsonValue::record();
  for (const auto& [name, field] : secretFields) record.add(name, s.*field);
  record.addUnlessEmpty("xhttp_path", s.XHTTPPath);
  record.addUnlessEmpty("ssh_host_private_key", s.SSHHostPrivateKey);
  if (s.Cdn) {
    for (const auto& [name, field] : cdnSecretFields) record.add(name, (*s.Cdn).*field);
  }
  return withUnknown(std::move(record), unknown);
}

JsonValue cdnJson(const CdnRoute& route) {
  return JsonValue::record()
      .add("distribution_id", route.DistributionID)
      .add("domain", route.Domain)
      .addUnlessEmpty("origin_security_group_id", route.OriginSecurityGroupID);
}

bool isUUID(std::string_view v) {
  if (v.size() != 36) return false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    bool hex = (v[i] >= '0' && v[i] <= '9') || (v[i] >= 'a' && v[i] <= 'f');
    if (dash ? v[i] != '-' : !hex) return false;
  }
  return true;
}

bool isPlainToken(std::string_view v) {
  return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// "/" and a plain token, as NewCdnSecrets and NewXHTTPPath make paths.
bool isSecretPath(std::string_view v) { return v.starts_with('/') && isPlainToken(v.substr(1)); }

// The CDN secrets go into nginx's configuration and the links as they
// stand: all or none of them, each of the form NewCdnSecrets gives it.
void checkCdnSecrets(const CdnSecrets& s) {
  bool none = s == CdnSecrets{};
  bool ok = isUUID(s.VMessUUID) && isSecretPath(s.WSPath) && isPlainToken(s.OriginToken) &&
            isPlainToken(s.SubPath);
  if (!none && !ok) throw Error("secrets: the CDN route's secrets are incomplete or malformed");
}

// The path goes into Xray's configuration and the links as it stands.
void checkXHTTPPath(const std::string& path) {
  if (!path.empty() && !isSecretPath(path)) {
    throw Error("secrets: xhttp_path is malformed");
  }
}

// The key goes into the user data's single quotes and sshd's key file.
void checkSSHHostPrivateKey(const std::string& pem) {
  bool ok = pem.starts_with("-----BEGIN OPENSSH PRIVATE KEY-----\n") &&
            pem.ends_with("-----END OPENSSH PRIVATE KEY-----\n") &&
            pem.find('\'') == std::string::npos;
  if (!pem.empty() && !ok) throw Error("secrets: ssh_host_private_key is malformed");
}

// A member that reaches the links, the client files or the terminal must
// have the form the flags or the cloud gave it, however the file was edited.
void checkRecordedForms(Deployment& d, const std::string& hopPorts) {
  auto checked = [](const char* member, auto check) {
    try {
      check();
    } catch (const Error& e) {
      throw Error(std::string(member) + ": ", e);
    }
  };
  for (const auto& [member, address] :
       {std::pair{"public_ip", &d.PublicIP}, std::pair{"leaving_ip", &d.LeavingIP}}) {
    checked(member, [address] {
      if (!address->empty() && !isIPv4Address(*address)) throw Error("want an IPv4 address");
    });
  }
  if (!d.SSHHostKey.empty() && !isSSHHostPublicLine(d.SSHHostKey)) {
    throw Error("ssh_host_key: want \"ssh-ed25519 \" and a base64 public key");
  }
  if (!d.Fingerprint.empty()) checked("fingerprint", [&d] { checkFingerprint(d.Fingerprint); });
  if (!hopPorts.empty()) checked("hop_ports", [&] { d.HopPorts = parseHopPorts(hopPorts); });
  if (d.Cdn && !d.Cdn->DistributionID.empty()) {
    checked("cdn.distribution_id", [&d] { checkDistributionID(d.Cdn->DistributionID); });
  }
  if (d.Cdn && !d.Cdn->Domain.empty()) {
    checked("cdn.domain", [&d] { checkDistributionDomain(d.Cdn->Domain); });
  }
}

}  // namespace

std::optional<std::string> missingSecret(const Secrets& s) {
  for (const auto& [name, field] : secretFields) {
    if ((s.*field).empty()) return name;
  }
  return std::nullopt;
}

std::string encodeDeployment(const Deployment& d) {
  return marshalIndent(withUnknown(
      JsonValue::record()
          .add("id", d.ID)
          .add("region", d.Region)
          .add("instance_type", d.InstanceType)
          .add("instance_id", d.InstanceID)
          .add("security_group_id", d.SecurityGroupID)
          .addUnlessEmpty("key_name", d.KeyName)
          .addUnlessEmpty("key_path", d.KeyPath)
          .add("key_owned", d.KeyOwned)
          .add("public_ip", d.PublicIP)
          .addUnlessEmpty("leaving_ip", d.LeavingIP)
          .add("sni", d.SNI)
          .addUnlessEmpty("fingerprint", d.Fingerprint)
          .addUnlessEmpty("ssh_host_key", d.SSHHostKey)
          .add("created_at", formatRFC3339Nano(d.CreatedAt))
          .addUnlessEmpty("expires_at", d.ExpiresAt ? formatRFC3339(*d.ExpiresAt) : "")
          .addUnlessEmpty("hop_ports", d.HopPorts ? formatPortRange(*d.HopPorts) : "")
          .addUnlessEmpty("max_traffic_bytes",
                          d.MaxTrafficBytes ? JsonValue(*d.MaxTrafficBytes) : JsonValue())
          .addUnlessEmpty("xhttp_port", d.XHTTPPort ? JsonValue(*d.XHTTPPort) : JsonValue())
          .addUnlessEmpty("cdn", d.Cdn ? cdnJson(*d.Cdn) : JsonValue())
          .add("secrets", d.Secrets ? secretsJson(*d.Secrets, d.UnknownSecretMembers) : nullptr),
      d.UnknownMembers));
}

Deployment decodeDeployment(std::string_view text) {
  Deployment d;
  std::string hopPorts;
  std::optional<std::int64_t> xhttpPort;
  auto decodeSecrets = [&d](JsonScanner& in, const std::string& path) {
    if (in.peek() == JsonScanner::Kind::null) {
      in.readNull();
      d.Secrets = nullptr;
      return;
    }
    auto secrets = std::make_shared<Secrets>();
    CdnSecrets cdn;
    JsonRecordReader reader(path);
    for (const auto& [name, field] : secretFields) reader.text(name, (*secrets).*field);
    reader.text("xhttp_path", secrets->XHTTPPath);
    reader.text("ssh_host_private_key", secrets->SSHHostPrivateKey);
    for (const auto& [name, field] : cdnSecretFields) reader.text(name, cdn.*field);
    reader.keepUnknown(d.UnknownSecretMembers).read(in);
    checkCdnSecrets(cdn);
    checkXHTTPPath(secrets->XHTTPPath);
    checkSSHHostPrivateKey(secrets->SSHHostPrivateKey);
    if (cdn != CdnSecrets{}) secrets->Cdn = std::move(cdn);
    d.Secrets = std::move(secrets);
  };
  auto decodeCdn = [&d](JsonScanner& in, const std::string& path) {
    CdnRoute route;
    JsonRecordReader(path)
        .text("distribution_id", route.DistributionID)
        .text("domain", route.Domain)
        .text("origin_security_group_id", route.OriginSecurityGroupID)
        .read(in);
    d.Cdn = std::move(route);
  };
  JsonRecordReader()
      .text("id", d.ID)
      .text("region", d.Region)
      .text("instance_type", d.InstanceType)
      .text("instance_id", d.InstanceID)
      .text("security_group_id", d.SecurityGroupID)
      .text("key_name", d.KeyName)
      .text("key_path", d.KeyPath)
      .boolean("key_owned", d.KeyOwned)
      .text("public_ip", d.PublicIP)
      .text("leaving_ip", d.LeavingIP)
      .text("sni", d.SNI)
      .text("fingerprint", d.Fingerprint)
      .text("ssh_host_key", d.SSHHostKey)
      .time("created_at", d.CreatedAt)
      .time("expires_at", d.ExpiresAt)
      .text("hop_ports", hopPorts)
      .integer("max_traffic_bytes", d.MaxTrafficBytes)
      .integer("xhttp_port", xhttpPort)
      .member("cdn", decodeCdn)
      .member("secrets", decodeSecrets)
      .keepUnknown(d.UnknownMembers)
      .readDocument(text);
  checkRecordedForms(d, hopPorts);
  if (xhttpPort) {
    if (*xhttpPort < 1 || *xhttpPort > 65535) throw Error("xhttp_port: want a TCP port");
    d.XHTTPPort = static_cast<int>(*xhttpPort);
  }
  return d;
}

}  // namespace vorn
