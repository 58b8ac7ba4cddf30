// What `vorn status` shows of a server's CDN route: the distribution's state
// as CloudFront reports it, and two probes through the distribution, of the
// subscription URL and of the CDN WebSocket path.
#pragma once

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/state.h"
#include "base/context.h"
#include "base/json_writer.h"
#include "cli/status_report.h"
#include "cloud/distribution.h"

namespace vorn {

// The environment variable that replaces "https://<domain>" in the probes
// through the distribution, so that they can reach a stand-in.
inline constexpr const char* cdnURLVariable = "VORN_CDN_URL";

// The distribution as `status` found it.
struct DistributionState {
  std::optional<ManagedDistribution> found{};
  bool missing = false;  // CloudFront has no such distribution
  std::string error{};   // why CloudFront could not be asked; "" when it was
};

// Asks CloudFront and probes at once, side by side, for a record with a CDN
// route; each probe takes up to 10 s. No probe runs before the record knows
// its domain.
class CdnStatus {
 public:
  CdnStatus(const Context& ctx, const Deployment& record);
  // Abandons what still runs; returns within about 100 ms.
  ~CdnStatus();
  CdnStatus(const CdnStatus&) = delete;
  CdnStatus& operator=(const CdnStatus&) = delete;

  // Each waits for its answers; call each once.
  DistributionState distribution();
  std::vector<ProbeResult> probes();

 private:
  Context running_;
  std::future<DistributionState> distribution_;
  std::vector<std::future<ProbeResult>> probes_;
};

// "  CloudFront distribution <id> (<domain>): deployed", or what stands in
// for one not made yet, then the probe lines.
std::string cdnLines(const Deployment& record, const DistributionState& state,
                     const std::vector<ProbeResult>& probes);

// {"distribution_id", "domain", "status" (CloudFront's, "NotFound" when it
// has no such distribution, null when it could not be asked or none is
// recorded), "enabled", "error"}.
JsonValue cdnJSON(const Deployment& record, const DistributionState& state);

}  // namespace vorn
