#include "base/crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace vorn {

std::string randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw Error("read random: ", openSSLError());
  }
  return bytes;
}

std::string sha256(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    throw Error("sha256: ", openSSLError());
  }
  return std::string(reinterpret_cast<char*>(digest), length);
}

std::string hmacSHA256(std::string_view key, std::string_view data) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac,
           &length) == nullptr) {
    throw Error("hmac: ", openSSLError());
  }
  return std::string(reinterpret_cast<char*>(mac), length);
}

std::string rawPublicKey(int evpType, std::string_view priv, std::string_view what) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_private_key(
          evpType, nullptr, reinterpret_cast<const unsigned char*>(priv.data()), priv.size()),
      EVP_PKEY_free);
  unsigned char pub[32];
  std::size_t length = sizeof pub;
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), pub, &length) != 1 || length != 32) {
    throw Error(std::string(what) + ": ", openSSLError());
  }
  return std::string(reinterpret_cast<const char*>(pub), length);
}

Error openSSLError() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return Error("unknown OpenSSL error");
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return Error(text);
}

}  // namespace vorn
