#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "artifacts/fingerprint.h"
#include "base/port_range.h"
#include "base/timestamp.h"
#include "cli/qr_codes.h"

namespace vorn {

struct DryRunRequest {
  std::string id;
  std::string region;
  std::string instanceType;
  std::int64_t volumeSizeGB = 0;
  std::string sni;
  std::string release;
  std::string ami;
  std::string outDir;    // empty: write no artifact files
  std::string dumpPath;  // empty: do not save the rendered user data
  QRCodes qr = QRCodes::off;
  std::optional<Timestamp> expiresAt{};
  std::optional<PortRange> hopPorts{};
  std::optional<std::int64_t> maxTrafficBytes{};
  std::string fingerprint{defaultFingerprint};
};

// Rehearses a launch: real secrets and user data, a placeholder record,
// the sheet; nothing in the cloud is contacted and no record is saved.
// Writes to `out`; throws Error.
void dryRunUp(const DryRunRequest& request, std::ostream& out);

}  // namespace vorn
