// Whether a site can serve as REALITY's target (`up --sni`), checked from
// this machine: a TLS 1.3 handshake with an X25519 key share and ALPN h2, a
// certificate valid for its name, and an answer to GET / that stays on it;
// then where its address lies among AWS's ranges.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"

namespace vorn {

// Test hooks, read by the check alone: "DOMAIN=ADDRESS:PORT" sends the
// check's connections for DOMAIN there (the certificate is still checked
// for DOMAIN); a CA file trusted in place of the system's store; and where
// AWS's ranges are read from in place of awsRangesURL.
inline constexpr const char* sniConnectToVariable = "VORN_SNI_CHECK_CONNECT_TO";
inline constexpr const char* sniCAFileVariable = "VORN_SNI_CHECK_CA_FILE";
inline constexpr const char* ipRangesURLVariable = "VORN_IP_RANGES_URL";

// Slower than this, from here, is a warning.
inline constexpr std::chrono::milliseconds slowHandshake{1000};

struct SniPoint {
  std::string name;  // "tls13", "x25519", "certificate", "h2", ...
  bool ok = false;
  bool hard = false;   // failing it makes the site unfit
  std::string detail;  // what was found and, when it fails, what that breaks
};

struct SniCheck {
  std::string domain;
  std::string region;
  std::string address{};  // empty when the name does not resolve
  std::optional<std::chrono::milliseconds> handshake{};
  std::optional<bool> inRegion{};  // in the region's AWS ranges; nullopt: unknown
  std::vector<SniPoint> points{};

  bool fit() const;     // every hard point holds
  bool warned() const;  // some soft point fails
  // "ok", "warnings" or "fail".
  std::string verdict() const;
};

// Runs the check for `domain`, a host name, against `region`'s ranges.
// Throws a usage error for a domain that is no host name or a test hook
// that cannot be read, and the context's error; everything the site does
// wrong is a point.
SniCheck checkSNI(const Context& ctx, const std::string& domain, const std::string& region);

// The check as lines for the terminal, each point with what its failure
// breaks, and the verdict last.
std::string sniCheckText(const SniCheck& check);

}  // namespace vorn
