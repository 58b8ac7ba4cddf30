// What one launch asks of the cloud. The `up` command's flag defaults and
// the interface's launch both start from DefaultLaunchOptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "artifacts/hop_ports.h"
#include "base/byte_size.h"
#include "base/duration.h"
#include "base/port_range.h"
#include "base/timestamp.h"

namespace vorn {

struct LaunchOptions {
  std::string InstanceType;
  std::string SNI;
  std::string Release;
  std::string AMI;
  std::string Subnet;
  std::int64_t VolumeSizeGB = 0;
  std::int64_t VolumeIOPS = 0;
  std::int64_t VolumeTputMB = 0;
  std::string CPUCredits;
  std::string SSHCIDR;
  std::string KeyName;
  bool NoKey = false;
  // How long the server lives before it powers itself off; none: for ever.
  std::optional<Duration> TTL;
  // UDP ports the server also forwards to Hysteria's 443, so that a client
  // can hop between them; none: Hysteria on 443 alone.
  std::optional<PortRange> HopPorts;
  // The month's outbound bytes at which the server powers itself off; none:
  // no cap.
  std::optional<std::int64_t> MaxTrafficBytes;
  // The uTLS fingerprint the clients imitate; one of `fingerprints`.
  std::string Fingerprint;
  // A CloudFront distribution in front of the server, and the subscription
  // served through it.
  bool Cdn = false;
  // The TCP port of a second VLESS + REALITY inbound with Xray's XHTTP
  // transport; none: no such inbound.
  std::optional<int> XHTTPPort;
};

// `up --xhttp`'s port unless --xhttp-port names another.
inline constexpr int defaultXHTTPPort = 2083;

inline constexpr Duration minTTL = std::chrono::minutes(10);
inline constexpr Duration maxTTL = std::chrono::hours(30 * 24);
inline constexpr std::int64_t minMaxTrafficBytes = bytesPerGB;
// 10^17 bytes: the longest count the server script takes, 18 digits.
inline constexpr std::int64_t maxMaxTrafficBytes = 100'000'000 * bytesPerGB;

LaunchOptions DefaultLaunchOptions();

// A DNS host name that fits the server's configuration and a certificate's
// common name: letters, digits and hyphens, dots between labels, at most 64
// characters.
bool isHostName(std::string_view name);

// The value of `up --max-traffic`: parseByteSize's syntax, from
// minMaxTrafficBytes to maxMaxTrafficBytes. Throws Error with the reason
// alone, for the flag parser.
std::int64_t parseMaxTraffic(std::string_view text);

// Throws a usage error (ErrorKind::usage) naming the first option out of
// range.
void Validate(const LaunchOptions& options);

// `now` + TTL in whole seconds, UTC; nullopt without a TTL.
std::optional<Timestamp> expiryFrom(const LaunchOptions& options, const Timestamp& now);

}  // namespace vorn
