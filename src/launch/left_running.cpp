#include "launch/left_running.h"

#include <fmt/format.h>

#include "base/shell_quote.h"
#include "base/terminal_text.h"
#include "cloud/session.h"

namespace vorn {

namespace {

// `creds` reads the record alone, so only `down` takes the region.
std::string command(const std::string& verb, const Deployment& record, bool regional) {
  std::string line = fmt::format("vorn {} {}", verb, shellQuote(record.ID));
  if (regional && record.Region != defaultRegion) line += " --region " + shellQuote(record.Region);
  return terminalSafe(line);
}

}  // namespace

std::string leftRunningNotice(const Deployment& record) {
  return fmt::format(
      "deployment {}, instance {}, is running and billed; {} prints its credentials, {} "
      "terminates it",
      terminalSafe(record.ID), terminalSafe(record.InstanceID), command("creds", record, false),
      command("down", record, true));
}

}  // namespace vorn
