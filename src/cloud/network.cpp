// The image, VPC and subnet a launch runs in.
#include <fmt/format.h>

#include "cloud/ec2_calls.h"
#include "cloud/remedy.h"
#include "cloud/session.h"

namespace vorn {

std::string ubuntuImageParameter(const std::string& release, const std::string& arch) {
  return fmt::format("/aws/service/canonical/ubuntu/server/{}/stable/current/{}/hvm/ebs-gp3/ami-id",
                     release, arch);
}

std::string AWS::ResolveAMI(const Context& ctx, const std::string& release,
                            const std::string& arch) const {
  std::string name = ubuntuImageParameter(release, arch);
  try {
    return SSM->getParameter(ctx, name).value;
  } catch (const Error& e) {
    std::string context =
        fmt::format("look up Ubuntu {} ({}) AMI via SSM parameter {}: ", release, arch, name);
    // Credentials, permissions and regions have remedies of their own,
    // which another image would not change.
    if (e.is(ErrorKind::credentialsUnavailable) || RemedyFor(e)) throw Error(context, e);
    throw Error(context, e, "\n    (pass --ami to specify one directly)");
  }
}

std::pair<std::string, std::string> AWS::defaultVPCSubnet(const Context& ctx) const {
  nlohmann::json vpcFilter = nlohmann::json::array({filterParam("is-default", {"true"})});
  aws::XmlDocument vpcs =
      ec2Call(*this, ctx, "DescribeVpcs", {{"Filters", vpcFilter}}, "describe VPCs: ");
  std::vector<pugi::xml_node> found = aws::xmlSelect(vpcs.root(), "vpcSet/item");
  if (found.empty()) throw errorf("no default VPC in this region; pass --subnet explicitly");
  std::string vpcID = aws::xmlText(found.front(), "vpcId");

  nlohmann::json subnetFilter = nlohmann::json::array({filterParam("vpc-id", {vpcID})});
  aws::XmlDocument answer =
      ec2Call(*this, ctx, "DescribeSubnets", {{"Filters", subnetFilter}}, "describe subnets: ");
  std::vector<pugi::xml_node> subnets = aws::xmlSelect(answer.root(), "subnetSet/item");
  if (subnets.empty()) throw errorf("default VPC {} has no subnets; pass --subnet", vpcID);
  // Instances need a public address to be reached at all.
  for (pugi::xml_node subnet : subnets) {
    if (aws::xmlText(subnet, "mapPublicIpOnLaunch") == "true") {
      return {vpcID, aws::xmlText(subnet, "subnetId")};
    }
  }
  return {vpcID, aws::xmlText(subnets.front(), "subnetId")};
}

std::string AWS::SubnetVPC(const Context& ctx, const std::string& subnetID) const {
  aws::XmlDocument answer =
      ec2Call(*this, ctx, "DescribeSubnets", {{"SubnetIds", nlohmann::json::array({subnetID})}},
              fmt::format("describe subnet {}: ", subnetID));
  std::vector<pugi::xml_node> subnets = aws::xmlSelect(answer.root(), "subnetSet/item");
  if (subnets.empty()) throw errorf("subnet {} not found", subnetID);
  return aws::xmlText(subnets.front(), "vpcId");
}

}  // namespace vorn
