// The account's On-Demand vCPU quota against what vorn's running servers
// use and a new default one needs. A quota that cannot be read is only a
// warning: the launch itself will say when it is over.
#include <fmt/format.h>

#include "base/terminal_text.h"
#include "doctor/checks.h"
#include "doctor/vcpus.h"
#include "launch/launch_options.h"

namespace vorn {

namespace {

// Running and pending instances count against the quota; stopped ones do not.
int vcpusInUse(const std::vector<ManagedInstance>& instances, const std::string& quotaCode) {
  int used = 0;
  for (const ManagedInstance& instance : instances) {
    if (instance.State != "running" && instance.State != "pending") continue;
    if (vcpuQuotaCode(instance.InstanceType) != quotaCode) continue;
    used += vcpusOf(instance.InstanceType).value_or(0);
  }
  return used;
}

}  // namespace

CheckResult checkQuota(const Context& ctx, const AWS& aws) {
  std::string type = DefaultLaunchOptions().InstanceType;
  std::optional<std::string> code = vcpuQuotaCode(type);
  std::optional<int> needed = vcpusOf(type);
  if (!code || !needed) {
    return warned("quota", fmt::format("no vCPU quota is known for {}", type),
                  "compare the instance type's vCPUs with the Service Quotas console");
  }
  std::optional<double> quota;
  int used = 0;
  try {
    used = vcpusInUse(aws.ListManaged(ctx), *code);
    quota = aws.EC2Quota(ctx, *code);
  } catch (const Error& e) {
    rethrowIfInterrupt(e);
    return warned(
        "quota",
        fmt::format("could not read the vCPU quota {}: {}", *code, terminalSafe(rootMessage(e))),
        "allow servicequotas:GetServiceQuota to have it checked; a launch over the "
        "quota fails with VcpuLimitExceeded");
  }
  if (!quota) {
    return warned("quota", fmt::format("Service Quotas gave no value for {}", *code),
                  "look the quota up in the Service Quotas console (Amazon EC2)");
  }
  auto limit = static_cast<long long>(*quota);
  std::string usage =
      fmt::format("{} vCPUs in use by vorn's servers, {} for a new {}, quota {} ({})", used,
                  *needed, type, limit, *code);
  if (used + *needed > limit) {
    return failed("quota", usage,
                  fmt::format("request a higher quota {} in the Service Quotas console (Amazon "
                              "EC2), or remove a server with vorn down",
                              *code));
  }
  return passed("quota", usage);
}

}  // namespace vorn
