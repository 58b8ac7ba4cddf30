#include "launch/provision_watch.h"

namespace vorn {

void ProvisionWatch::round(const Context& ctx) {
  try {
    lines_ = cleanConsole(session_.ConsoleOutput(ctx, instanceID_));
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) throw;
    return;
  }
  // After a stop and start the console still shows the first boot's report.
  ProvisionReport report = readProvisionReport(thisBoot(lines_));
  if (report.state == ProvisionReport::State::Failed) {
    throw ProvisioningFailed("provisioning " + report.marker);
  }
  if (report.state == ProvisionReport::State::None || report.marker == marker_) return;
  marker_ = report.marker;
  progress_ << "    " << report.summary() << std::endl;
}

}  // namespace vorn
