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

void AWS::DeleteKeyPair(const Context& ctx, const std::string& keyName,
                        const std::string& deploymentID) const {
  // A filter, unlike KeyNames, answers an unknown name with an empty list.
  aws::XmlDocument found =
      ec2Call(*this, ctx, "DescribeKeyPairs",
              {{"Filters", nlohmann::json::array({filterParam("key-name", {keyName})})}},
              fmt::format("describe key pair {}: ", keyName));
  for (pugi::xml_node pair : aws::xmlSelect(found.root(), "keySet/item")) {
    if (!belongsToDeployment(tagsOf(pair), deploymentID)) {
      throw errorf("key pair {} is not tagged {}={} with deployment {}; refusing to delete it",
                   keyName, managedByKey, managedByValues[0], deploymentID);
    }
    // By ID: exactly the pair whose tags were read.
    ec2Call(*this, ctx, "DeleteKeyPair", {{"KeyPairId", aws::xmlText(pair, "keyPairId")}},
            fmt::format("delete key pair {}: ", keyName));
  }
}

}  // namespace vorn
