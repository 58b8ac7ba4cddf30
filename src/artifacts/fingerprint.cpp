#include "artifacts/fingerprint.h"

#include <algorithm>

#include <fmt/ranges.h>

#include "base/error.h"

namespace vorn {

void checkFingerprint(std::string_view name) {
  if (std::find(fingerprints.begin(), fingerprints.end(), name) != fingerprints.end()) return;
  throw errorf("want one of {}", fmt::join(fingerprints, ", "));
}

std::string recordedFingerprint(std::string_view name) {
  return name == defaultFingerprint ? "" : std::string(name);
}

}  // namespace vorn
