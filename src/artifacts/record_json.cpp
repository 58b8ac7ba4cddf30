#include "artifacts/record_json.h"

#include <array>
#include <utility>

#include "artifacts/fingerprint.h"
#include "artifacts/hop_ports.h"
#include "base/error.h"
#include "base/ip_address.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/port_range.h"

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
  return withUnknown(std::move(record), unknown);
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
  if (!d.Fingerprint.empty()) checked("fingerprint", [&d] { checkFingerprint(d.Fingerprint); });
  if (!hopPorts.empty()) checked("hop_ports", [&] { d.HopPorts = parseHopPorts(hopPorts); });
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
          .add("created_at", formatRFC3339Nano(d.CreatedAt))
          .addUnlessEmpty("expires_at", d.ExpiresAt ? formatRFC3339(*d.ExpiresAt) : "")
          .addUnlessEmpty("hop_ports", d.HopPorts ? formatPortRange(*d.HopPorts) : "")
          .addUnlessEmpty("max_traffic_bytes",
                          d.MaxTrafficBytes ? JsonValue(*d.MaxTrafficBytes) : JsonValue())
          .add("secrets", d.Secrets ? secretsJson(*d.Secrets, d.UnknownSecretMembers) : nullptr),
      d.UnknownMembers));
}

Deployment decodeDeployment(std::string_view text) {
  Deployment d;
  std::string hopPorts;
  auto decodeSecrets = [&d](JsonScanner& in, const std::string& path) {
    if (in.peek() == JsonScanner::Kind::null) {
      in.readNull();
      d.Secrets = nullptr;
      return;
    }
    auto secrets = std::make_shared<Secrets>();
    JsonRecordReader reader(path);
    for (const auto& [name, field] : secretFields) reader.text(name, (*secrets).*field);
    reader.keepUnknown(d.UnknownSecretMembers).read(in);
    d.Secrets = std::move(secrets);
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
      .time("created_at", d.CreatedAt)
      .time("expires_at", d.ExpiresAt)
      .text("hop_ports", hopPorts)
      .integer("max_traffic_bytes", d.MaxTrafficBytes)
      .member("secrets", decodeSecrets)
      .keepUnknown(d.UnknownMembers)
      .readDocument(text);
  checkRecordedForms(d, hopPorts);
  return d;
}

}  // namespace vorn
