// What an instance type counts against the account's On-Demand vCPU quotas.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn {

// The vCPUs of `instanceType` as its size names them ("large" 2, "xlarge"
// 4, "12xlarge" 48; Graviton "medium" 1); nullopt for sizes that say
// nothing (metal).
std::optional<int> vcpusOf(std::string_view instanceType);

// The Service Quotas code of the Running On-Demand quota of the type's
// family ("L-1216C47A" for the standard A, C, D, H, I, M, R, T, Z
// families); nullopt for a family without a known code.
std::optional<std::string> vcpuQuotaCode(std::string_view instanceType);

}  // namespace vorn
