// The deployment's security group: created with exactly the proxy's ports,
// deleted only when it carries our tag.
#include <chrono>

#include <fmt/format.h>

#include "cloud/ec2_calls.h"
#include "cloud/session.h"
#include "cloud/tags.h"

namespace vorn {

namespace {

struct ingressRule {
  const char* proto;
  int port;
  const char* desc;
};

constexpr ingressRule proxyIngress[] = {
    {"tcp", 22, "SSH"},
    {"tcp", 80, "nginx redirect / cover site"},
    {"tcp", 443, "VLESS + REALITY"},
    {"udp", 443, "Hysteria2 (QUIC)"},
    {"tcp", 8443, "SSH fallback"},
};

constexpr const char* anywhereV4 = "0.0.0.0/0";

nlohmann::json permission(const char* proto, PortRange ports, const std::string& source,
                          const char* desc) {
  nlohmann::json permission = {
      {"IpProtocol", proto},
      {"FromPort", ports.low},
      {"ToPort", ports.high},
      {"IpRanges", {{{"CidrIp", source}, {"Description", desc}}}},
  };
  // Open to everyone over IPv4 means open to everyone over IPv6 too.
  if (source == anywhereV4) {
    permission["Ipv6Ranges"] = {{{"CidrIpv6", "::/0"}, {"Description", desc}}};
  }
  return permission;
}

nlohmann::json ingressPermissions(const std::string& sshCIDR, const ExtraPorts& extra) {
  nlohmann::json permissions = nlohmann::json::array();
  for (const ingressRule& rule : proxyIngress) {
    std::string source = rule.port == 22 || rule.port == 8443 ? sshCIDR : anywhereV4;
    permissions.push_back(permission(rule.proto, {rule.port, rule.port}, source, rule.desc));
  }
  if (extra.hopPorts) {
    permissions.push_back(permission("udp", *extra.hopPorts, anywhereV4, "Hysteria2 port hopping"));
  }
  if (int port = extra.xhttpPort.value_or(0)) {
    permissions.push_back(permission("tcp", {port, port}, anywhereV4, "VLESS + XHTTP + REALITY"));
  }
  return permissions;
}

constexpr std::chrono::minutes cleanupTimeout(2);
constexpr int deleteAttempts = 12;
constexpr std::chrono::seconds deletePause(5);

// Deletes the group that a creation whose answer was lost (an interrupt, a
// dropped connection) may have made all the same, found by its name and
// our tag, under the run's clean-up context.
void removeUnansweredGroup(const Context& ctx, const AWS& aws, const std::string& name,
                           const std::string& vpcID) {
  Context own = ctx.cleanup().withTimeout(cleanupTimeout);
  try {
    aws::XmlDocument found = ec2Call(
        aws, own, "DescribeSecurityGroups",
        {{"Filters",
          nlohmann::json::array({filterParam("group-name", {name}), filterParam("vpc-id", {vpcID}),
                                 filterParam(fmt::format("tag:{}", managedByKey),
                                             {std::string(managedByValues[0])})})}},
        "");
    for (pugi::xml_node group : aws::xmlSelect(found.root(), "securityGroupInfo/item")) {
      aws.EC2->call(own, "DeleteSecurityGroup", {{"GroupId", aws::xmlText(group, "groupId")}});
    }
  } catch (const Error&) {
  }
}

// Creates the tagged group `name`; an answer lost on the way removes the
// group it may have made.
std::string createTaggedGroup(const Context& ctx, const AWS& aws, const std::string& deploymentID,
                              const std::string& name, const std::string& vpcID,
                              const char* description) {
  nlohmann::json tags =
      nlohmann::json::array({tagSpecParam(tagSpec("security-group", deploymentID, name))});
  try {
    aws::XmlDocument created = ec2Call(aws, ctx, "CreateSecurityGroup",
                                       {{"GroupName", name},
                                        {"Description", description},
                                        {"VpcId", vpcID},
                                        {"TagSpecifications", tags}},
                                       "create security group: ");
    return aws::xmlText(created.root(), "groupId");
  } catch (const Error& e) {
    // A refusal from the service is certain; anything else may hide a group.
    if (!e.serviceFault()) removeUnansweredGroup(ctx, aws, name, vpcID);
    throw;
  }
}

}  // namespace

int proxyIngressRuleCount(const ExtraPorts& extra) {
  return static_cast<int>(ingressPermissions(anywhereV4, extra).size());
}

std::string AWS::CreateSecurityGroup(const Context& ctx, const std::string& deploymentID,
                                     const std::string& vpcID, const std::string& sshCIDR,
                                     const ExtraPorts& extra) const {
  std::string groupID =
      createTaggedGroup(ctx, *this, deploymentID, resourceName(deploymentID), vpcID,
                        "vorn proxy stack (VLESS/REALITY, Hysteria2, SSH)");
  try {
    AuthorizeProxyIngress(ctx, groupID, sshCIDR, extra);
  } catch (const Error&) {
    // A group without its rules is of no use, and nothing records it yet.
    // The clean-up runs under the clean-up context, so that an interrupt
    // that ended the authorisation does not leave the group behind.
    try {
      EC2->call(ctx.cleanup().withTimeout(cleanupTimeout), "DeleteSecurityGroup",
                {{"GroupId", groupID}});
    } catch (const Error&) {
    }
    throw;
  }
  return groupID;
}

std::string AWS::CreateOriginSecurityGroup(const Context& ctx, const std::string& deploymentID,
                                           const std::string& vpcID) const {
  return createTaggedGroup(ctx, *this, deploymentID, resourceName(deploymentID) + "-cdn", vpcID,
                           "vorn CDN origin (CloudFront only)");
}

void AWS::AuthorizeProxyIngress(const Context& ctx, const std::string& groupID,
                                const std::string& sshCIDR, const ExtraPorts& extra) const {
  ec2Call(*this, ctx, "AuthorizeSecurityGroupIngress",
          {{"GroupId", groupID}, {"IpPermissions", ingressPermissions(sshCIDR, extra)}},
          "authorize ingress: ");
}

std::string AWS::DefaultSecurityGroup(const Context& ctx, const std::string& vpcID) const {
  aws::XmlDocument answer =
      ec2Call(*this, ctx, "DescribeSecurityGroups",
              {{"Filters", nlohmann::json::array({filterParam("group-name", {"default"}),
                                                  filterParam("vpc-id", {vpcID})})}},
              fmt::format("describe the default security group of {}: ", vpcID));
  for (pugi::xml_node group : aws::xmlSelect(answer.root(), "securityGroupInfo/item")) {
    return aws::xmlText(group, "groupId");
  }
  throw errorf("VPC {} has no default security group", vpcID);
}

void AWS::assertManagedSG(const Context& ctx, const std::string& groupID) const {
  aws::XmlDocument answer = ec2Call(*this, ctx, "DescribeSecurityGroups",
                                    {{"GroupIds", nlohmann::json::array({groupID})}},
                                    fmt::format("describe security group {}: ", groupID));
  for (pugi::xml_node group : aws::xmlSelect(answer.root(), "securityGroupInfo/item")) {
    if (hasManagedTag(tagsOf(group))) return;
  }
  throw errorf("security group {} is not tagged {}={}; refusing to delete it", groupID,
               managedByKey, managedByValues[0]);
}

void AWS::DeleteSecurityGroup(const Context& ctx, const std::string& groupID) const {
  assertManagedSG(ctx, groupID);
  std::optional<Error> last;
  for (int attempt = 0; attempt < deleteAttempts; ++attempt) {
    try {
      EC2->call(ctx, "DeleteSecurityGroup", {{"GroupId", groupID}});
      return;
    } catch (const Error& e) {
      const ServiceFault* fault = e.serviceFault();
      // The group stays referenced until its instance is fully gone.
      if (!fault || fault->code != "DependencyViolation") {
        throw wrapf(e, "delete security group {}: ", groupID);
      }
      last = e;
    }
    EC2->config().timing.sleep(ctx, deletePause);
  }
  throw wrapf(*last, "delete security group {} after retries: ", groupID);
}

}  // namespace vorn
