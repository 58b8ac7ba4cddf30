#include <iostream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "artifacts/sheet.h"
#include "artifacts/state.h"
#include "base/flags.h"
#include "cli/commands.h"
#include "cli/served_record.h"
#include "cli/status_report.h"
#include "cloud/session.h"

namespace vorn {

namespace {

// The instance's expiry tag is what the server itself was given; a record
// whose instance cannot be looked up falls back on its own copy.
std::optional<Timestamp> instanceExpiry(const Context& ctx, const Deployment& record) {
  try {
    AWS session = NewAWS(ctx, record.Region, Auth{});
    for (const ManagedInstance& instance : session.ListManaged(ctx)) {
      if (instance.InstanceID == record.InstanceID && !record.InstanceID.empty()) {
        return parseRFC3339(instance.ExpiresAt);
      }
    }
    return std::nullopt;
  } catch (const Error& e) {
    if (e.is(ErrorKind::cancelled)) throw;
    return record.ExpiresAt;
  }
}

}  // namespace

void cmdStatus(const Context& ctx, const Args& args) {
  FlagSet set("status", std::cerr);
  std::vector<std::string> positional = set.parseAroundOperand(args);
  if (positional.size() != 1) throw Error("usage: vorn status <deployment-id>");
  Deployment record = LoadServedDeployment(ctx, positional.front());
  std::cout << fmt::format("deployment {}  {}  ({})\n\n", record.ID, record.PublicIP, record.Region)
            << std::flush;
  std::cout << statusReport(ctx, record.PublicIP, record.SNI) << provisioningHint(record)
            << std::flush;
  if (!record.ExpiresAt) return;  // launched without a TTL: no cloud call
  if (std::optional<Timestamp> expiry = instanceExpiry(ctx, record)) {
    std::cout << "\n" << expiryText(*expiry, Timestamp::now()) << "\n" << std::flush;
  }
}

}  // namespace vorn
