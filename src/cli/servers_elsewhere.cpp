#include "cli/servers_elsewhere.h"

#include <cstddef>
#include <map>
#include <ostream>
#include <sstream>
#include <vector>

#include <fmt/ostream.h>
#include <fmt/ranges.h>

#include "artifacts/state.h"
#include "base/error.h"
#include "base/shell_quote.h"
#include "base/terminal_text.h"

namespace vorn {

namespace {

// Servers per region, by the records of regions other than `region`.
std::map<std::string, std::size_t> recordsElsewhere(const std::string& region) {
  std::map<std::string, std::size_t> elsewhere;
  try {
    if (!StateDirExists()) return {};
    std::ostringstream ignored;
    for (const Deployment& record : ListDeployments(ignored)) {
      if (!record.Region.empty() && record.Region != region) ++elsewhere[record.Region];
    }
  } catch (const Error&) {
    return {};
  }
  return elsewhere;
}

}  // namespace

void noteServersElsewhere(const std::string& region, std::ostream& out) {
  std::map<std::string, std::size_t> elsewhere = recordsElsewhere(region);
  if (elsewhere.empty()) return;
  std::size_t servers = 0;
  std::vector<std::string> counts;
  for (const auto& [name, count] : elsewhere) {
    servers += count;
    counts.push_back(fmt::format("{}: {}", terminalSafe(name), count));
  }
  bool one = servers == 1;
  // A region read from a file goes into a flag the operator may paste.
  std::string where = elsewhere.size() == 1 ? terminalSafe(shellQuote(elsewhere.begin()->first))
                                            : std::string("<region>");
  fmt::print(out,
             "{} {} with a local record {} in {} ({}): add --region {} to reach {}, or see "
             "every region with 'vorn list --all-regions'\n",
             servers, one ? "server" : "servers", one ? "is" : "are",
             elsewhere.size() == 1 ? "another region" : "other regions", fmt::join(counts, ", "),
             where, one ? "it" : "them");
}

}  // namespace vorn
