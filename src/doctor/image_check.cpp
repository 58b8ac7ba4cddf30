// The Ubuntu image a default launch looks up: Canonical's SSM parameter,
// then the image itself.
#include <fmt/format.h>

#include "base/terminal_text.h"
#include "cloud/instance_types.h"
#include "cloud/remedy.h"
#include "doctor/checks.h"
#include "launch/launch_options.h"

namespace vorn {

CheckResult checkImage(const Context& ctx, const AWS& aws, Findings& found) {
  LaunchOptions defaults = DefaultLaunchOptions();
  std::string arch = archForInstanceType(defaults.InstanceType);
  std::string image = fmt::format("Ubuntu {} {}", defaults.Release, arch);
  try {
    std::string imageID = aws.ResolveAMI(ctx, defaults.Release, arch);
    std::string rootDevice = aws.rootDeviceName(ctx, imageID);
    found.imageID = imageID;
    return passed("image", fmt::format("{} is {}, root device {}", image, terminalSafe(imageID),
                                       terminalSafe(rootDevice)));
  } catch (const Error& e) {
    rethrowIfInterrupt(e);
    const ServiceFault* fault = e.serviceFault();
    bool denied = fault && isAccessDenied(fault->code);
    return failed("image",
                  fmt::format("could not look up {}: {}", image, terminalSafe(rootMessage(e))),
                  denied ? "allow ssm:GetParameter and ec2:DescribeImages (see `vorn policy`), or "
                           "pass up --ami with an Ubuntu image of this region"
                         : "pass up --ami with an Ubuntu image of this region");
  }
}

}  // namespace vorn
