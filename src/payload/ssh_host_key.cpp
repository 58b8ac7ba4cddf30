#include "payload/ssh_host_key.h"

#include <openssl/evp.h>

#include <cstdint>

#include "base/crypto.h"
#include "base/encoding.h"
#include "base/error.h"

namespace vorn {

namespace {

constexpr std::string_view keyType = "ssh-ed25519";

// OpenSSH's wire encoding: big-endian lengths before every string.
void putUint32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void putString(std::string& out, std::string_view s) {
  putUint32(out, static_cast<std::uint32_t>(s.size()));
  out += s;
}

std::string sshPublicBlob(std::string_view pub) {
  std::string blob;
  putString(blob, keyType);
  putString(blob, pub);
  return blob;
}

// The "openssh-key-v1" container with one unencrypted key and no comment.
std::string privateContainer(std::string_view seed, std::string_view pub) {
  std::string keys;
  std::string check = randomBytes(4);
  keys += check;
  keys += check;
  putString(keys, keyType);
  putString(keys, pub);
  putString(keys, std::string(seed) + std::string(pub));
  putString(keys, "");
  // Padded to the cipher's block size, 8 for "none", with 1, 2, 3, ...
  for (char pad = 1; keys.size() % 8 != 0; ++pad) keys += pad;

  std::string out("openssh-key-v1", 15);  // with its terminating NUL
  putString(out, "none");
  putString(out, "none");
  putString(out, "");
  putUint32(out, 1);
  putString(out, sshPublicBlob(pub));
  putString(out, keys);
  return out;
}

std::string openSSHPEM(std::string_view der) {
  std::string body = base64Std(der);
  std::string out = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  for (std::size_t at = 0; at < body.size(); at += 70) out += body.substr(at, 70) + "\n";
  return out + "-----END OPENSSH PRIVATE KEY-----\n";
}

}  // namespace

SSHHostKey NewSSHHostKey() {
  std::string seed = randomBytes(32);
  std::string pubBytes = rawPublicKey(EVP_PKEY_ED25519, seed, "ed25519 host key");
  return {.privatePEM = openSSHPEM(privateContainer(seed, pubBytes)),
          .publicLine = std::string(keyType) + " " + base64Std(sshPublicBlob(pubBytes))};
}

bool isSSHHostPublicLine(std::string_view line) {
  std::string_view prefix = "ssh-ed25519 ";
  if (!line.starts_with(prefix)) return false;
  auto blob = decodeBase64Std(line.substr(prefix.size()));
  return blob && blob->size() == 51 &&
         blob->starts_with(sshPublicBlob(std::string(32, '\0')).substr(0, 19));
}

}  // namespace vorn
