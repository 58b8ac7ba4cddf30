#include "cli/fingerprint_flag.h"

#include "artifacts/fingerprint.h"

namespace vorn {

FlagReader fingerprintFlag(std::string& target) {
  return {"name", [&target](const std::string& text) {
            checkFingerprint(text);
            target = text;
          }};
}

}  // namespace vorn
