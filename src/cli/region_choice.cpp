#include "cli/region_choice.h"

#include <fmt/format.h>

#include "artifacts/state.h"
#include "base/error.h"
#include "base/quote.h"

namespace vorn {

std::string deploymentRegion(const std::optional<std::string>& flagRegion,
                             const std::string& deploymentID) {
  if (flagRegion) return *flagRegion;
  try {
    std::string recorded = LoadDeployment(deploymentID).Region;
    if (!recorded.empty()) return recorded;
  } catch (const Error&) {
    // No record (an instance ID, a deployment launched elsewhere) or one that
    // cannot be read: the record only steers the region, the cloud still
    // decides what exists there.
  }
  return defaultRegion;
}

Error noInstanceMatches(const std::string& target, const std::string& region) {
  std::string message = fmt::format("no vorn-tagged instance matches {} in {} (check 'vorn list')",
                                    goQuote(target), region);
  try {
    LoadDeploymentIfExists(target);
  } catch (const Error& e) {
    // The record would have named the region it runs in.
    return Error(message + "; the record that names its region cannot be read: ", e);
  }
  return Error(message);
}

}  // namespace vorn
