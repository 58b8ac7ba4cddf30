#include "cli/region_choice.h"

#include "artifacts/state.h"
#include "base/error.h"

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

}  // namespace vorn
