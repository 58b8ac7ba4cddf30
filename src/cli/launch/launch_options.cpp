#include "cli/launch/launch_options.h"

#include "base/error.h"
#include "base/quote.h"
#include "settings.h"

namespace vorn {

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
  return o;
}

void Validate(const LaunchOptions& o) {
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
  if (o.SNI.empty()) throw Error("an SNI domain is required");
}

}  // namespace vorn
