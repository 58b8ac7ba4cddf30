// What one launch asks of the cloud. The `up` command's flag defaults and
// the interface's launch both start from DefaultLaunchOptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/duration.h"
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
};

inline constexpr Duration minTTL = std::chrono::minutes(10);
inline constexpr Duration maxTTL = std::chrono::hours(30 * 24);

LaunchOptions DefaultLaunchOptions();

// Throws Error naming the first option out of range.
void Validate(const LaunchOptions& options);

// `now` + TTL in whole seconds, UTC; nullopt without a TTL.
std::optional<Timestamp> expiryFrom(const LaunchOptions& options, const Timestamp& now);

}  // namespace vorn
