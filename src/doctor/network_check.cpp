// The default VPC and subnet a launch without --subnet uses.
#include <fmt/format.h>

#include "base/shell_quote.h"
#include "base/terminal_text.h"
#include "doctor/checks.h"

namespace vorn {

CheckResult checkNetwork(const Context& ctx, const AWS& aws, Findings& found) {
  try {
    std::tie(found.vpcID, found.subnetID) = aws.defaultVPCSubnet(ctx);
  } catch (const Error& e) {
    rethrowIfInterrupt(e);
    found.vpcID.clear();
    return failed("network",
                  fmt::format("no default network for up: {}", terminalSafe(rootMessage(e))),
                  fmt::format("create the default VPC: aws ec2 create-default-vpc --region {}; "
                              "or pass up --subnet with a subnet of a VPC whose route table "
                              "leads to an internet gateway",
                              terminalSafe(shellQuote(aws.Region))));
  }
  return passed("network", fmt::format("default VPC {}, subnet {}", terminalSafe(found.vpcID),
                                       terminalSafe(found.subnetID)));
}

}  // namespace vorn
