#include "cli/region_choice.h"

#include "artifacts/state.h"
#include "base/error.h"

namespace vorn {

std::string deploymentRegion(const std::optional<std::string>& flagRegion,
                             const std::string& deploymentID) {
  if (flagRegion) return *flagRegion;
  try {
    checkDeploymentID(deploymentID);
  } catch (const Error&) {
    return defaultRegion;  // no record can have that name
  }
  // A record that cannot be read is named here: guessing the region instead
  // would only say that no instance matches in the default one.
  std::optional<Deployment> record = LoadDeploymentIfExists(deploymentID);
  // No record: an instance ID, or a deployment launched elsewhere.
  return record && !record->Region.empty() ? record->Region : defaultRegion;
}

}  // namespace vorn
