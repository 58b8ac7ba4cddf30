// The few cryptographic primitives shared across the program, over
// OpenSSL's EVP interfaces.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vorn {

// `count` bytes from the operating system's CSPRNG; throws "read random: ...".
std::string randomBytes(std::size_t count);

std::string sha256(std::string_view data);
std::string hmacSHA256(std::string_view key, std::string_view data);

// The 32-byte public key of the 32-byte private key `priv` of EVP type
// `evpType` (EVP_PKEY_X25519, EVP_PKEY_ED25519); throws "<what>: ..." with
// OpenSSL's error.
std::string rawPublicKey(int evpType, std::string_view priv, std::string_view what);

// The most recent OpenSSL error of this thread as an Error (and clears the queue).
Error openSSLError();

}  // namespace vorn
