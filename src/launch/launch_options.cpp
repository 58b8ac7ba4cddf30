#include "launch/launch_options.h"

#include <fmt/format.h>

#include "artifacts/cdn_route.h"
#include "artifacts/fingerprint.h"
#include "base/byte_size.h"
#include "base/error.h"
#include "base/quote.h"
#include "settings.h"

namespace vorn {

// The cover domain goes into the server's JSON and YAML configuration and the
// certificate's subject, whose common name holds at most 64 characters.
bool isHostName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '.' || name.back() == '.') return false;
  char previous = 0;
  for (char c : name) {
    bool ldh =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ldh && (c != '.' || previous == '.')) return false;
    previous = c;
  }
  return true;
}

LaunchOptions DefaultLaunchOptions() {
  LaunchOptions o;
  o.InstanceType = "c7g.large";
  o.SNI = settings::defaultSNI;
  o.Release = "24.04";
  o.VolumeSizeGB = 30;
  o.VolumeIOPS = 3000;
  o.VolumeTputMB = 125;
  o.CPUCredits = "standard";
  o.SSHCIDR = "0.0.0.0/0";
  o.Fingerprint = defaultFingerprint;
  return o;
}

std::int64_t parseMaxTraffic(std::string_view text) {
  std::int64_t bytes = parseByteSize(text);
  if (bytes < minMaxTrafficBytes) {
    throw errorf("must be at least {}", formatByteSize(minMaxTrafficBytes));
  }
  if (bytes > maxMaxTrafficBytes) {
    throw errorf("must be at most {}", formatByteSize(maxMaxTrafficBytes));
  }
  return bytes;
}

std::optional<Timestamp> expiryFrom(const LaunchOptions& o, const Timestamp& now) {
  if (!o.TTL) return std::nullopt;
  Timestamp expiry;
  expiry.unixSeconds =
      now.unixSeconds + std::chrono::duration_cast<std::chrono::seconds>(*o.TTL).count();
  return expiry;
}

namespace {

// The other TCP ports the server listens on, which the XHTTP inbound must
// leave alone.
void checkXHTTPPort(int port, bool cdn) {
  if (port < 1024 || port > 65535) {
    throw errorf("the XHTTP port must lie within 1024-65535, got {}", port);
  }
  if (port == 8443 || port == cdnOriginPort) {
    throw errorf("the XHTTP port {} is taken by the server's {}", port,
                 port == 8443 ? "second SSH listener" : "CDN origin");
  }
  // The CDN route's inbounds behind nginx listen on these, on loopback.
  if (cdn && (port == 10085 || port == 10086)) {
    throw errorf("the XHTTP port {} is taken by the server's CDN inbounds", port);
  }
}

void checkRanges(const LaunchOptions& o) {
  if (o.VolumeIOPS < 3000 || o.VolumeIOPS > 16000) {
    throw errorf("volume IOPS must be between 3000 and 16000 for gp3, got {}", o.VolumeIOPS);
  }
  if (o.VolumeTputMB < 125 || o.VolumeTputMB > 1000) {
    throw errorf("volume throughput must be between 125 and 1000 MiB/s, got {}", o.VolumeTputMB);
  }
  if (o.CPUCredits != "standard" && o.CPUCredits != "unlimited") {
    throw errorf("CPU credits must be standard or unlimited, got {}", goQuote(o.CPUCredits));
  }
  if (o.VolumeSizeGB < 8)
    throw errorf("volume size must be at least 8 GiB, got {}", o.VolumeSizeGB);
  if (o.TTL && (*o.TTL < minTTL || *o.TTL > maxTTL)) {
    throw errorf("TTL must be between {} and {}, got {}", formatDuration(minTTL),
                 formatDuration(maxTTL), formatDuration(*o.TTL));
  }
  if (o.HopPorts) {
    try {
      checkHopPorts(*o.HopPorts);
    } catch (const Error& e) {
      throw Error(fmt::format("hop ports {}: ", formatPortRange(*o.HopPorts)), e);
    }
  }
  if (o.MaxTrafficBytes && *o.MaxTrafficBytes < minMaxTrafficBytes) {
    throw errorf("the traffic cap must be at least {}, got {}", formatByteSize(minMaxTrafficBytes),
                 formatByteSize(*o.MaxTrafficBytes));
  }
  if (o.MaxTrafficBytes && *o.MaxTrafficBytes > maxMaxTrafficBytes) {
    throw errorf("the traffic cap must be at most {}, got {}", formatByteSize(maxMaxTrafficBytes),
                 formatByteSize(*o.MaxTrafficBytes));
  }
  try {
    checkFingerprint(o.Fingerprint);
  } catch (const Error& e) {
    throw Error(fmt::format("unknown fingerprint {}: ", goQuote(o.Fingerprint)), e);
  }
  if (o.XHTTPPort) checkXHTTPPort(*o.XHTTPPort, o.Cdn);
  if (o.SNI.empty()) throw Error("an SNI domain is required");
  if (!isHostName(o.SNI)) {
    throw errorf(
        "SNI must be a DNS host name (letters, digits and hyphens, dots between labels, at most "
        "64 characters), got {}",
        goQuote(o.SNI));
  }
}

}  // namespace

void Validate(const LaunchOptions& o) {
  try {
    checkRanges(o);
  } catch (const Error& e) {
    throw Error::usage(e.message());
  }
}

}  // namespace vorn
