// AWS Systems Manager over AWS JSON 1.1; vorn reads public parameters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "cloud/aws/service_client.h"

namespace vorn::aws {

struct SsmParameter {
  std::string name;
  std::string type;  // "String", "StringList", "SecureString"
  std::string value;
  std::int64_t version = 0;
  std::string arn;
  std::string dataType;
};

class SsmClient {
 public:
  // `config.endpoint` is the SSM endpoint ("https://ssm.eu-west-1.amazonaws.com").
  explicit SsmClient(ClientConfig config);

  // Calls `operation` with `input` (the model's JSON shape) and returns the
  // answer's JSON. `modelledErrors` are the codes the model declares for it.
  // Throws the operation error. Safe from any thread.
  nlohmann::json call(const Context& ctx, std::string_view operation, const nlohmann::json& input,
                      std::vector<std::string> modelledErrors = {}) const;

  // GetParameter with only the name (no decryption flag). A missing
  // parameter is a service error with code "ParameterNotFound".
  SsmParameter getParameter(const Context& ctx, const std::string& name) const;

  const ClientConfig& config() const { return client_.config(); }

 private:
  ServiceClient client_;
};

}  // namespace vorn::aws
