// The SSH key pair vorn makes for a deployment when the operator brings none.
#include <fmt/format.h>

#include "cloud/ec2_calls.h"
#include "cloud/session.h"
#include "cloud/tags.h"

namespace vorn {

std::pair<std::string, std::string> AWS::CreateKeyPair(const Context& ctx,
                                                       const std::string& deploymentID) const {
  std::string name = resourceName(deploymentID);
  nlohmann::json tags =
      nlohmann::json::array({tagSpecParam(tagSpec("key-pair", deploymentID, name))});
  aws::XmlDocument answer = ec2Call(*this, ctx, "CreateKeyPair",
                                    {{"KeyName", name},
                                     {"KeyType", "ed25519"},
                                     {"KeyFormat", "pem"},
                                     {"TagSpecifications", tags}},
                                    "create key pair: ");
  return {name, aws::xmlText(answer.root(), "keyMaterial")};
}

void AWS::DeleteKeyPair(const Context& ctx, const std::string& keyName) const {
  ec2Call(*this, ctx, "DeleteKeyPair", {{"KeyName", keyName}},
          fmt::format("delete key pair {}: ", keyName));
}

}  // namespace vorn
