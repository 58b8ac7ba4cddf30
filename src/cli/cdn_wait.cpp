#include "cli/cdn_wait.h"

#include <iostream>

#include <fmt/ostream.h>

#include "base/shell_quote.h"
#include "base/terminal_text.h"
#include "cloud/distribution.h"
#include "launch/left_running.h"

namespace vorn {

void waitForDistributionOrWarn(const Context& ctx, const AWS& session, const Deployment& record,
                               Duration timeout) {
  if (!record.Cdn || record.Cdn->DistributionID.empty()) return;
  const std::string& id = record.Cdn->DistributionID;
  std::cout << "==> waiting for the CDN route to deploy (CloudFront takes a few minutes)"
            << std::endl;
  Distributions cdn(session);
  try {
    if (!cdn.WaitForDeployed(ctx, id, timeout).deployed()) {
      throw errorf("CloudFront distribution {} is still deploying at the end of the wait", id);
    }
    fmt::print(std::cout, "    CDN route deployed: {}\n", terminalSafe(record.Cdn->Domain));
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) throw Error::withNotice(e, leftRunningNotice(record));
    fmt::print(std::cerr, "    warning: {}\n", terminalSafe(e.message()));
    fmt::print(std::cerr,
               "    the direct links work meanwhile; 'vorn status {}' tells when it is\n",
               shellQuote(record.ID));
  }
  std::cout.flush();
}

}  // namespace vorn
