// The per-deployment credentials, all minted locally from the operating
// system's CSPRNG so the operator holds working client settings before the
// server has even booted.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vorn {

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

  bool operator==(const Secrets&) const = default;
};

// A complete, fresh set for a server whose cover domain is `sni`. Throws Error.
Secrets NewSecrets(std::string_view sni);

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
