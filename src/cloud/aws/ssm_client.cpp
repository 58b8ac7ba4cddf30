#include "cloud/aws/ssm_client.h"

#include "cloud/aws/json_protocol.h"

namespace vorn::aws {

namespace {

std::string text(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

SsmClient::SsmClient(ClientConfig config) : client_({"SSM", "ssm"}, std::move(config)) {}

nlohmann::json SsmClient::call(const Context& ctx, std::string_view operation,
                               const nlohmann::json& input,
                               std::vector<std::string> modelledErrors) const {
  OperationCall call{std::string(operation),
                     jsonRequest(client_.url("/"), "AmazonSSM", operation, input), parseJsonError,
                     std::move(modelledErrors)};
  return client_.sendAndDecode(ctx, call, [](const HttpResponse& response) {
    nlohmann::json body = parseJsonBody(response.body);
    if (!body.is_object()) throw Error("answer is not a JSON object");
    return body;
  });
}

SsmParameter SsmClient::getParameter(const Context& ctx, const std::string& name) const {
  nlohmann::json answer = call(
      ctx, "GetParameter", {{"Name", name}},
      {"InternalServerError", "InvalidKeyId", "ParameterNotFound", "ParameterVersionNotFound"});
  auto parameter = answer.find("Parameter");
  if (parameter == answer.end() || !parameter->is_object()) return {};
  SsmParameter result{text(*parameter, "Name"),  text(*parameter, "Type"),
                      text(*parameter, "Value"), 0,
                      text(*parameter, "ARN"),   text(*parameter, "DataType")};
  if (auto version = parameter->find("Version");
      version != parameter->end() && version->is_number_integer()) {
    result.version = version->get<std::int64_t>();
  }
  return result;
}

}  // namespace vorn::aws
