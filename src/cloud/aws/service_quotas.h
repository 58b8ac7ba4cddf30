// AWS Service Quotas over AWS JSON 1.1: the applied value of one quota.
#pragma once

#include <optional>
#include <string>

#include "base/context.h"
#include "cloud/aws/service_client.h"

namespace vorn::aws {

// A Service Quotas client for `config` (its endpoint the servicequotas one).
ServiceClient serviceQuotasClient(ClientConfig config);

// GetServiceQuota's Quota.Value for `serviceCode` ("ec2") and `quotaCode`
// ("L-1216C47A"); nullopt when the answer holds no value. Throws
// "operation error Service Quotas: GetServiceQuota, ...".
std::optional<double> getServiceQuota(const Context& ctx, const ServiceClient& client,
                                      const std::string& serviceCode, const std::string& quotaCode);

}  // namespace vorn::aws
