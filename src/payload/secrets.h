// The per-deployment credentials, all minted locally from the operating
// system's CSPRNG so the operator holds working client settings before the
// server has even booted.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vorn {

// What only a server with a CDN route holds: the WebSocket inbound that
// CloudFront reaches, the token that tells CloudFront's requests from any
// other, and the subscription's unguessable path.
struct CdnSecrets {
  std::string VMessUUID;
  // "/<random>": the WebSocket path behind the box's nginx.
  std::string WSPath;
  // The value of the header CloudFront adds to every origin request.
  std::string OriginToken;
  // The subscription's secret path segment, without slashes.
  std::string SubPath;

  bool operator==(const CdnSecrets&) const = default;
};

struct Secrets {
  std::string UUIDPhone;
  std::string UUIDLaptop;
  std::string ShortIDPhone;
  std::string ShortIDLaptop;
  std::string RealityPrivateKey;
  std::string RealityPublicKey;
  std::string HY2Password;
  std::string HY2ObfsPassword;
  std::string CertPEM;
  std::string KeyPEM;
  std::string CertPin;
  // Only for a server launched with a CDN route.
  std::optional<CdnSecrets> Cdn;
  // "/<random>": the XHTTP inbound's path; empty for a server without one.
  std::string XHTTPPath;
  // The SSH host key the box serves, as an "OPENSSH PRIVATE KEY" PEM; empty
  // for a server whose host key is not pinned.
  std::string SSHHostPrivateKey;

  bool operator==(const Secrets&) const = default;
};

// A complete, fresh set for a server whose cover domain is `sni`. Throws Error.
Secrets NewSecrets(std::string_view sni);

// A fresh CDN route's secrets, each with at least 128 bits of randomness.
CdnSecrets NewCdnSecrets();

// A fresh XHTTP path, "/" and 22 characters (131 bits).
std::string NewXHTTPPath();

// Encoded (private, public) X25519 keys, URL-safe base64 without padding.
std::pair<std::string, std::string> GenerateRealityKeypair();
std::pair<std::string, std::string> realityKeysFromPrivate(std::string_view priv);

std::string randomUUID();
std::string randomPassword(std::size_t n);
std::string randomShortID();

struct Certificate {
  std::string certPEM;
  std::string keyPEM;
  std::string pin;
};
// A self-signed ECDSA P-256 certificate for `sni`, valid for ten years.
Certificate GenerateCert(std::string_view sni);

// SHA-256 of `der` as 32 upper-case hex pairs joined by ":".
std::string fingerprintSHA256(std::string_view der);

}  // namespace vorn
