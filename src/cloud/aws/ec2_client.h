// Amazon EC2 over its query protocol: form-encoded calls, XML answers.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "cloud/aws/service_client.h"
#include "cloud/aws/xml.h"

namespace vorn::aws {

class Ec2Client {
 public:
  // `config.endpoint` is the EC2 endpoint ("https://ec2.eu-west-1.amazonaws.com").
  explicit Ec2Client(ClientConfig config);

  // Calls `action` with `params`, named as in the service model
  // (see ec2QueryParams), signed and retried as the SDKs do. Returns the
  // answer, whose root is <{action}Response>. Throws the operation error;
  // service refusals carry their ServiceFault. Safe from any thread.
  XmlDocument call(const Context& ctx, std::string_view action,
                   const nlohmann::json& params = nlohmann::json::object()) const;

  const ClientConfig& config() const { return client_.config(); }

 private:
  ServiceClient client_;
};

}  // namespace vorn::aws
