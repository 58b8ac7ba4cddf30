// The account's On-Demand vCPU quota against what the region's running
// instances use, vorn's and every other, and what a new default server
// needs. A quota that cannot be read is only a warning: the launch itself
// will say when it is over.
#include <fmt/format.h>

#include "base/terminal_text.h"
#include "doctor/checks.h"
#include "doctor/vcpus.h"
#include "launch/launch_options.h"

namespace vorn {

namespace {

struct VcpuUse {
  int all = 0;
  int vorns = 0;
};

// Running and pending instances count against the quota; stopped ones do not.
VcpuUse vcpusInUse(const std::vector<RunningInstance>& instances, const std::string& quotaCode) {
  VcpuUse used;
  for (const RunningInstance& instance : instances) {
    if (vcpuQuotaCode(instance.InstanceType) != quotaCode) continue;
    int vcpus = vcpusOf(instance.InstanceType).value_or(0);
    used.all += vcpus;
    if (instance.Ours) used.vorns += vcpus;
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
  VcpuUse used;
  try {
    used = vcpusInUse(aws.RunningInstances(ctx), *code);
    quota = aws.EC2Quota(ctx, *code);
  } catch (const Error& e) {
    rethrowIfInterrupt(e);
    return warned(
        "quota",
        fmt::format("could not read the vCPU quota {}: {}", *code, terminalSafe(rootMessage(e))),
        "allow servicequotas:GetServiceQuota and ec2:DescribeInstances to have it checked; a "
        "launch over the quota fails with VcpuLimitExceeded");
  }
  if (!quota) {
    return warned("quota", fmt::format("Service Quotas gave no value for {}", *code),
                  "look the quota up in the Service Quotas console (Amazon EC2)");
  }
  auto limit = static_cast<long long>(*quota);
  std::string usage =
      fmt::format("{} vCPUs in use in {} ({} by vorn's servers), {} for a new {}, quota {} ({})",
                  used.all, terminalSafe(aws.Region), used.vorns, *needed, type, limit, *code);
  if (used.all + *needed > limit) {
    return failed("quota", usage,
                  fmt::format("request a higher quota {} in the Service Quotas console (Amazon "
                              "EC2), or stop instances you no longer need (vorn down for vorn's)",
                              *code));
  }
  return passed("quota", usage);
}

}  // namespace vorn
