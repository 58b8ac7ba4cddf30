#include "cloud/permissions.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "cloud/tags.h"

namespace vorn {

namespace {

// `actions` and the reads of every command that finds a deployment by its
// tags (FindDeployment: its instances, security groups and key pairs), sorted.
std::vector<std::string_view> findingDeployment(std::initializer_list<std::string_view> actions) {
  std::vector<std::string_view> all = {"ec2:DescribeInstances", "ec2:DescribeKeyPairs",
                                       "ec2:DescribeSecurityGroups"};
  all.insert(all.end(), actions);
  std::sort(all.begin(), all.end());
  return all;
}

const std::vector<CommandActions> kCommandActions = {
    {"up",
     findingDeployment(
         {"ec2:AuthorizeSecurityGroupIngress", "ec2:CreateKeyPair", "ec2:CreateSecurityGroup",
          "ec2:CreateTags", "ec2:DeleteKeyPair", "ec2:DeleteSecurityGroup", "ec2:DescribeImages",
          "ec2:DescribeManagedPrefixLists", "ec2:DescribeSubnets", "ec2:DescribeVpcs",
          "ec2:GetConsoleOutput", "ec2:RunInstances", "pricing:GetProducts", "ssm:GetParameter"})},
    {"list", findingDeployment({"ec2:DescribeRegions"})},
    {"cost", findingDeployment({"cloudwatch:GetMetricStatistics", "ec2:DescribeRegions",
                                "ec2:DescribeVolumes", "pricing:GetProducts"})},
    {"creds", findingDeployment({})},
    // status ends with the month so far, as cost counts it.
    {"status", findingDeployment({"cloudwatch:GetMetricStatistics", "ec2:DescribeVolumes",
                                  "ec2:GetConsoleOutput", "pricing:GetProducts"})},
    {"down",
     findingDeployment({"ec2:DeleteKeyPair", "ec2:DeleteSecurityGroup", "ec2:TerminateInstances"})},
    {"interface", {"ec2:DescribeAvailabilityZones"}},
    // doctor tries the other commands' actions as they send them, under
    // their grants, and reads the account's vCPU quota.
    {"doctor", {"servicequotas:GetServiceQuota"}},
    {"logs", findingDeployment({"ec2:GetConsoleOutput"})},
    {"reip", findingDeployment({"ec2:StartInstances", "ec2:StopInstances"})},
};

constexpr std::string_view kInstance = "arn:aws:ec2:*:*:instance/*";
constexpr std::string_view kVolume = "arn:aws:ec2:*:*:volume/*";
constexpr std::string_view kSecurityGroup = "arn:aws:ec2:*:*:security-group/*";
constexpr std::string_view kKeyPair = "arn:aws:ec2:*:*:key-pair/*";
// Image ARNs name no account, whoever owns the image.
constexpr std::string_view kImage = "arn:aws:ec2:*::image/*";
constexpr std::string_view kSubnet = "arn:aws:ec2:*:*:subnet/*";
constexpr std::string_view kVPC = "arn:aws:ec2:*:*:vpc/*";
constexpr std::string_view kNetworkInterface = "arn:aws:ec2:*:*:network-interface/*";
constexpr std::string_view kEc2Quota = "arn:aws:servicequotas:*:*:ec2/*";
constexpr std::string_view kUbuntuParameter =
    "arn:aws:ssm:*::parameter/aws/service/canonical/ubuntu/*";

const std::vector<ActionGrant> kActionGrants = {
    {"ec2:AuthorizeSecurityGroupIngress", TagScope::ownResource, {kSecurityGroup}},
    {"ec2:CreateKeyPair", TagScope::newResource, {kKeyPair}},
    {"ec2:CreateSecurityGroup", TagScope::newResource, {kSecurityGroup}},
    {"ec2:CreateSecurityGroup", TagScope::untaggedResource, {kVPC}},
    {"ec2:CreateTags",
     TagScope::tagOnCreate,
     {kInstance, kVolume, kNetworkInterface, kSecurityGroup, kKeyPair}},
    {"ec2:DeleteKeyPair", TagScope::ownResource, {kKeyPair}},
    {"ec2:DeleteSecurityGroup", TagScope::ownResource, {kSecurityGroup}},
    {"ec2:DescribeAvailabilityZones", TagScope::anyResource, {"*"}},
    {"ec2:DescribeImages", TagScope::anyResource, {"*"}},
    {"ec2:DescribeInstances", TagScope::anyResource, {"*"}},
    {"ec2:DescribeKeyPairs", TagScope::anyResource, {"*"}},
    // CloudFront's origin-facing list, which the CDN route's origin port opens to.
    {"ec2:DescribeManagedPrefixLists", TagScope::anyResource, {"*"}},
    {"ec2:DescribeRegions", TagScope::anyResource, {"*"}},
    {"ec2:DescribeSecurityGroups", TagScope::anyResource, {"*"}},
    {"ec2:DescribeSubnets", TagScope::anyResource, {"*"}},
    {"ec2:DescribeVolumes", TagScope::anyResource, {"*"}},
    {"ec2:DescribeVpcs", TagScope::anyResource, {"*"}},
    {"ec2:GetConsoleOutput", TagScope::ownResource, {kInstance}},
    // A new interface carries request tags; an existing one passed in
    // would not, so none can be attached.
    {"ec2:RunInstances", TagScope::newResource, {kInstance, kVolume, kNetworkInterface}},
    // Only vorn's own key pairs: one given to --key-name needs vorn's tag
    // or a grant of its own.
    {"ec2:RunInstances", TagScope::ownResource, {kSecurityGroup, kKeyPair}},
    // No condition key tells a default VPC's subnet from another, and an
    // image is Canonical's or the user's own (--ami).
    {"ec2:RunInstances", TagScope::untaggedResource, {kImage, kSubnet}},
    {"ec2:StartInstances", TagScope::ownResource, {kInstance}},
    {"ec2:StopInstances", TagScope::ownResource, {kInstance}},
    {"ec2:TerminateInstances", TagScope::ownResource, {kInstance}},
    // The Price List has no resources to name.
    {"pricing:GetProducts", TagScope::anyResource, {"*"}},
    {"ssm:GetParameter", TagScope::untaggedResource, {kUbuntuParameter}},
    {"servicequotas:GetServiceQuota", TagScope::untaggedResource, {kEc2Quota}},
    // GetMetricStatistics names no resource IAM could scope it to.
    {"cloudwatch:GetMetricStatistics", TagScope::anyResource, {"*"}},
};

}  // namespace

const std::vector<CommandActions>& commandActions() { return kCommandActions; }

const std::vector<ActionGrant>& actionGrants() { return kActionGrants; }

std::vector<ActionGrant> grantsOf(std::string_view action) {
  std::vector<ActionGrant> grants;
  std::copy_if(kActionGrants.begin(), kActionGrants.end(), std::back_inserter(grants),
               [&](const ActionGrant& grant) { return grant.action == action; });
  return grants;
}

std::vector<std::string_view> actionsOf(std::string_view command) {
  auto found = std::find_if(kCommandActions.begin(), kCommandActions.end(),
                            [&](const CommandActions& c) { return c.command == command; });
  return found == kCommandActions.end() ? std::vector<std::string_view>{} : found->actions;
}

const std::vector<std::string_view>& vornTagKeys() {
  static const std::vector<std::string_view> keys = {"Name",      managedByKey, deploymentIDKey,
                                                     "CreatedAt", expiresAtKey, maxTrafficKey};
  return keys;
}

const std::vector<std::string_view>& taggingCreateActions() {
  static const std::vector<std::string_view> actions = {"CreateKeyPair", "CreateSecurityGroup",
                                                        "RunInstances"};
  return actions;
}

}  // namespace vorn
