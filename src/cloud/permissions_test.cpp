#include "cloud/permissions.h"

#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cloud/aws/ec2_model.h"

namespace vorn {
namespace {

std::set<std::string> everyCommandAction() {
  std::set<std::string> actions;
  for (const CommandActions& command : commandActions()) {
    actions.insert(command.actions.begin(), command.actions.end());
  }
  return actions;
}

// The EC2 client can send exactly the operations of its model; tagging on
// create adds ec2:CreateTags, which is authorised but never sent. Beside
// EC2: the image parameter, the prices of a launch, the quota doctor reads,
// and the metrics cost reads; CloudFront's calls of the CDN route, its
// tagged create being two actions.
TEST(Permissions, NameEveryEc2OperationTheClientCanSendAndNoOther) {
  std::set<std::string> expected = {"ec2:CreateTags",
                                    "ssm:GetParameter",
                                    "pricing:GetProducts",
                                    "servicequotas:GetServiceQuota",
                                    "cloudwatch:GetMetricStatistics",
                                    "cloudfront:CreateDistribution",
                                    "cloudfront:TagResource",
                                    "cloudfront:GetDistribution",
                                    "cloudfront:GetDistributionConfig",
                                    "cloudfront:UpdateDistribution",
                                    "cloudfront:DeleteDistribution",
                                    "cloudfront:ListDistributions",
                                    "cloudfront:ListTagsForResource"};
  nlohmann::json model = nlohmann::json::parse(aws::ec2ModelText());
  for (const auto& [operation, shape] : model["operations"].items()) {
    expected.insert("ec2:" + operation);
  }
  EXPECT_EQ(everyCommandAction(), expected);
}

TEST(Permissions, EveryActionHasGrantsAndEveryGrantACommand) {
  std::set<std::string> granted;
  for (const ActionGrant& grant : actionGrants()) {
    granted.insert(std::string(grant.action));
    EXPECT_FALSE(grant.resources.empty()) << grant.action;
    EXPECT_EQ(grant.scope == TagScope::anyResource,
              grant.resources == std::vector<std::string_view>{"*"})
        << grant.action;
  }
  EXPECT_EQ(granted, everyCommandAction());
}

TEST(Permissions, ConfineWhatVornCreatesAndRemovesToItsTags) {
  auto scopes = [](std::string_view action) {
    std::set<TagScope> found;
    for (const ActionGrant& grant : grantsOf(action)) found.insert(grant.scope);
    return found;
  };
  for (std::string_view action :
       {"ec2:TerminateInstances", "ec2:StopInstances", "ec2:StartInstances",
        "ec2:DeleteSecurityGroup", "ec2:DeleteKeyPair", "ec2:AuthorizeSecurityGroupIngress",
        "cloudfront:UpdateDistribution", "cloudfront:DeleteDistribution"}) {
    EXPECT_EQ(scopes(action), std::set{TagScope::ownResource}) << action;
  }
  EXPECT_EQ(scopes("ec2:CreateKeyPair"), std::set{TagScope::newResource});
  EXPECT_TRUE(scopes("ec2:RunInstances").contains(TagScope::newResource));
  EXPECT_EQ(scopes("cloudfront:CreateDistribution"), std::set{TagScope::newResource});
  EXPECT_EQ(scopes("ec2:CreateTags"), (std::set{TagScope::tagOnCreate, TagScope::cdnDomainTag}));
}

}  // namespace
}  // namespace vorn
