#include "payload/secrets.h"

#include <openssl/evp.h>


#include "base/crypto.h"
#include "base/encoding.h"
#include "base/error.h"

namespace vorn {

namespace {

constexpr std::string_view passwordAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string formatUUID(const std::string& hex) {
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

}  // namespace

std::string randomUUID() {
  std::string bytes = randomBytes(16);
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return formatUUID(hexLower(bytes));
}

std::string randomShortID() { return hexLower(randomBytes(8)); }

std::string randomPassword(std::size_t n) {
  std::string out;
  out.reserve(n);
  while (out.size() < n) {
    // Rejection keeps the draw uniform: 62 * 4 = 248 values are usable.
    for (unsigned char c : randomBytes(n - out.size() + 8)) {
      if (c < 248 && out.size() < n) out += passwordAlphabet[c % 62];
    }
  }
  return out;
}

std::pair<std::string, std::string> GenerateRealityKeypair() {
  std::string priv = randomBytes(32);
  priv[0] = static_cast<char>(priv[0] & 0xF8);
  priv[31] = static_cast<char>((priv[31] & 0x7F) | 0x40);
  return realityKeysFromPrivate(priv);
}

std::pair<std::string, std::string> realityKeysFromPrivate(std::string_view priv) {
  if (priv.size() != 32) throw errorf("reality private key must be 32 bytes, got {}", priv.size());
  return {base64RawURL(priv),
          base64RawURL(rawPublicKey(EVP_PKEY_X25519, priv, "x25519 scalar mult"))};
}

Secrets NewSecrets(std::string_view sni) {
  Secrets s;
  s.UUIDPhone = randomUUID();
  s.UUIDLaptop = randomUUID();
  s.ShortIDPhone = randomShortID();
  s.ShortIDLaptop = randomShortID();
  std::tie(s.RealityPrivateKey, s.RealityPublicKey) = GenerateRealityKeypair();
  s.HY2Password = randomPassword(24);
  s.HY2ObfsPassword = randomPassword(24);
  auto cert = GenerateCert(sni);
  s.CertPEM = std::move(cert.certPEM);
  s.KeyPEM = std::move(cert.keyPEM);
  s.CertPin = std::move(cert.pin);
  return s;
}

CdnSecrets NewCdnSecrets() {
  // 22 characters of 62 carry 131 bits.
  CdnSecrets s{.VMessUUID = randomUUID(),
               .WSPath = randomPassword(22),
               .OriginToken = randomPassword(32),
               .SubPath = randomPassword(22)};
  s.WSPath.insert(s.WSPath.begin(), '/');
  return s;
}

std::string NewXHTTPPath() {
  std::string path = randomPassword(22);
  path.insert(path.begin(), '/');
  return path;
}

std::string fingerprintSHA256(std::string_view der) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : sha256(der)) {
    if (!out.empty()) out += ':';
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
  return out;
}

}  // namespace vorn
