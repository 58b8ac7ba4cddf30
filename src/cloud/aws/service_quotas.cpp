#include "cloud/aws/service_quotas.h"

#include "cloud/aws/json_protocol.h"

namespace vorn::aws {

ServiceClient serviceQuotasClient(ClientConfig config) {
  return {{"Service Quotas", "servicequotas"}, std::move(config)};
}

std::optional<double> getServiceQuota(const Context& ctx, const ServiceClient& client,
                                      const std::string& serviceCode,
                                      const std::string& quotaCode) {
  OperationCall call{"GetServiceQuota",
                     jsonRequest(client.url("/"), "ServiceQuotasV20190624", "GetServiceQuota",
                                 {{"ServiceCode", serviceCode}, {"QuotaCode", quotaCode}}),
                     parseJsonError,
                     {"AccessDeniedException", "NoSuchResourceException",
                      "IllegalArgumentException", "ServiceException", "TooManyRequestsException"}};
  return client.sendAndDecode(ctx, call, [](const HttpResponse& response) {
    nlohmann::json body = parseJsonBody(response.body);
    if (!body.is_object()) throw Error("answer is not a JSON object");
    auto quota = body.find("Quota");
    if (quota == body.end() || !quota->is_object()) return std::optional<double>();
    auto value = quota->find("Value");
    if (value == quota->end() || !value->is_number()) return std::optional<double>();
    return std::optional<double>(value->get<double>());
  });
}

}  // namespace vorn::aws
