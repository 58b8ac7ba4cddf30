#include "cloud/permissions.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "cloud/tags.h"

namespace vorn {

namespace {

// `actions` and the reads of every command that finds a deployment by its
// tags (FindDeployment: its instances, security groups and key pairs), sorted.
std::vector<std::string_view> findingDeployment(const std::vector<std::string_view>& actions) {
  std::vector<std::string_view> all = {"ec2:DescribeInstances", "ec2:DescribeKeyPairs",
                                       "ec2:DescribeSecurityGroups"};
  all.insert(all.end(), actions.begin(), actions.end());
  std::sort(all.begin(), all.end());
  return all;
}

// What creates or repairs a CDN route: the distribution (CreateDistributionWithTags
// is cloudfront:CreateDistribution and cloudfront:TagResource; a repeated
// create finds the first by its tags), its origin, and the instance's tag.
const std::initializer_list<std::string_view> makingCdnRoute = {
    "cloudfront:CreateDistribution",    "cloudfront:GetDistribution",
    "cloudfront:GetDistributionConfig", "cloudfront:ListDistributions",
    "cloudfront:ListTagsForResource",   "cloudfront:TagResource",
    "cloudfront:UpdateDistribution"};

std::vector<std::string_view> joined(std::initializer_list<std::string_view> first,
                                     std::initializer_list<std::string_view> second) {
  std::vector<std::string_view> all = first;
  for (std::string_view action : second) {
    if (std::find(all.begin(), all.end(), action) == all.end()) all.push_back(action);
  }
  return all;
}

// `vorn cdn`, which makes or repairs what `up --cdn` made, runs under up's
// statements: a set of its own would take the policy past the 6,144
// characters IAM allows a managed policy.
const std::vector<CommandActions> kCommandActions = {
    {"up",
     findingDeployment(joined(
         {"ec2:AuthorizeSecurityGroupIngress", "ec2:CreateKeyPair", "ec2:CreateSecurityGroup",
          "ec2:CreateTags", "ec2:DeleteKeyPair", "ec2:DeleteSecurityGroup", "ec2:DescribeImages",
          "ec2:DescribeManagedPrefixLists", "ec2:DescribeSubnets", "ec2:DescribeVpcs",
          "ec2:GetConsoleOutput", "ec2:RunInstances", "pricing:GetProducts", "ssm:GetParameter"},
         makingCdnRoute))},
    {"list", findingDeployment({"ec2:DescribeRegions"})},
    // A server without a local record has its distribution found by its tags.
    {"cost", findingDeployment({"cloudfront:ListDistributions", "cloudfront:ListTagsForResource",
                                "cloudwatch:GetMetricStatistics", "ec2:DescribeRegions",
                                "ec2:DescribeVolumes", "pricing:GetProducts"})},
    {"creds", findingDeployment({})},
    // status ends with the month so far, as cost counts it.
    {"status",
     findingDeployment({"cloudfront:GetDistribution", "cloudwatch:GetMetricStatistics",
                        "ec2:DescribeVolumes", "ec2:GetConsoleOutput", "pricing:GetProducts"})},
    // The distribution is disabled, then deleted once that is deployed.
    {"down",
     findingDeployment({"cloudfront:DeleteDistribution", "cloudfront:GetDistribution",
                        "cloudfront:GetDistributionConfig", "cloudfront:ListDistributions",
                        "cloudfront:ListTagsForResource", "cloudfront:UpdateDistribution",
                        "ec2:DeleteKeyPair", "ec2:DeleteSecurityGroup", "ec2:TerminateInstances"})},
    {"interface", {"ec2:DescribeAvailabilityZones"}},
    // doctor tries the other commands' actions as they send them, under
    // their grants, and reads the account's vCPU quota.
    {"doctor", {"servicequotas:GetServiceQuota"}},
    {"logs", findingDeployment({"ec2:GetConsoleOutput"})},
    // The distribution's origin follows the new address.
    {"reip", findingDeployment({"cloudfront:GetDistribution", "cloudfront:GetDistributionConfig",
                                "cloudfront:ListTagsForResource", "cloudfront:UpdateDistribution",
                                "ec2:StartInstances", "ec2:StopInstances"})},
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
constexpr std::string_view kDistribution = "arn:aws:cloudfront::*:distribution/*";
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
    {"ec2:CreateTags", TagScope::cdnDomainTag, {kInstance}},
    // CloudFront's authorization reference: CreateDistribution and
    // TagResource take aws:RequestTag and aws:TagKeys, and a distribution
    // aws:ResourceTag; listing them names no resource. TagResource has no
    // key that tells a create's tags from a later call's, as EC2's
    // ec2:CreateAction does: it is confined to vorn's tag keys.
    {"cloudfront:CreateDistribution", TagScope::newResource, {kDistribution}},
    {"cloudfront:DeleteDistribution", TagScope::ownResource, {kDistribution}},
    {"cloudfront:GetDistribution", TagScope::ownResource, {kDistribution}},
    {"cloudfront:GetDistributionConfig", TagScope::ownResource, {kDistribution}},
    {"cloudfront:ListDistributions", TagScope::anyResource, {"*"}},
    {"cloudfront:ListTagsForResource", TagScope::ownResource, {kDistribution}},
    {"cloudfront:TagResource", TagScope::newResource, {kDistribution}},
    {"cloudfront:UpdateDistribution", TagScope::ownResource, {kDistribution}},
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
