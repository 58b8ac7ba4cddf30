#include "cloud/aws/query.h"

#include <gtest/gtest.h>

#include "cloud/aws/testdata/botocore.h"
#include "cloud/aws/testdata/ec2_params.h"
#include "support/run_tool.h"

namespace vorn::aws {
namespace {

using nlohmann::json;

using testing::ingressParams;
using testing::runInstancesParams;
using testing::tagSpecParams;

struct WireCase {
  std::string operation;
  json params;
};

// Every EC2 call vorn makes, with the values it makes them with.
std::vector<WireCase> vornCalls() {
  json burstable = runInstancesParams("t4g.small");
  burstable["KeyName"] = "vorn-1a2b3c4d";
  burstable["CreditSpecification"] = {{"CpuCredits", "standard"}};
  return {
      {"DescribeAvailabilityZones", json::object()},
      {"DescribeImages", {{"ImageIds", {"ami-0c1d2e3f4a5b6c7d8"}}}},
      {"DescribeVpcs", {{"Filters", {{{"Name", "is-default"}, {"Values", {"true"}}}}}}},
      {"DescribeSubnets",
       {{"Filters", {{{"Name", "vpc-id"}, {"Values", {"vpc-0a1b2c3d4e5f60718"}}}}}}},
      {"DescribeSubnets", {{"SubnetIds", {"subnet-0123456789abcdef0"}}}},
      {"CreateSecurityGroup",
       {{"GroupName", "vorn-1a2b3c4d"},
        {"Description", "vorn proxy stack (VLESS/REALITY, Hysteria2, SSH)"},
        {"VpcId", "vpc-0a1b2c3d4e5f60718"},
        {"TagSpecifications", {tagSpecParams("security-group")}}}},
      {"AuthorizeSecurityGroupIngress", ingressParams("sg-0a1b2c3d4e5f60718", "203.0.113.7/32")},
      {"AuthorizeSecurityGroupIngress", ingressParams("sg-0a1b2c3d4e5f60718", "0.0.0.0/0")},
      {"DescribeSecurityGroups", {{"GroupIds", {"sg-0a1b2c3d4e5f60718"}}}},
      {"DescribeManagedPrefixLists",
       {{"Filters",
         {{{"Name", "prefix-list-name"},
           {"Values", {"com.amazonaws.global.cloudfront.origin-facing"}}}}}}},
      {"AuthorizeSecurityGroupIngress",
       {{"GroupId", "sg-0a1b2c3d4e5f60718"},
        {"IpPermissions",
         {{{"IpProtocol", "tcp"},
           {"FromPort", 8080},
           {"ToPort", 8080},
           {"PrefixListIds",
            {{{"PrefixListId", "pl-3b927c52"}, {"Description", "CloudFront"}}}}}}}}},
      {"DeleteSecurityGroup", {{"GroupId", "sg-0a1b2c3d4e5f60718"}}},
      {"CreateKeyPair",
       {{"KeyName", "vorn-1a2b3c4d"},
        {"KeyType", "ed25519"},
        {"KeyFormat", "pem"},
        {"TagSpecifications", {tagSpecParams("key-pair")}}}},
      {"DeleteKeyPair", {{"KeyName", "vorn-1a2b3c4d"}}},
      {"RunInstances", runInstancesParams("c7g.large")},
      {"RunInstances", burstable},
      {"DescribeInstances", {{"InstanceIds", {"i-0123456789abcdef0"}}}},
      {"DescribeInstances",
       {{"Filters",
         {{{"Name", "tag:ManagedBy"}, {"Values", {"vorn", "quillbox"}}},
          {{"Name", "instance-state-name"},
           {"Values", {"pending", "running", "stopping", "stopped", "shutting-down"}}}}}}},
      {"TerminateInstances", {{"InstanceIds", {"i-0123456789abcdef0"}}}},
  };
}

// The form body of each call equals botocore's serialisation of the same
// parameters (which botocore also validates against the model).
TEST(Ec2Query, BodiesMatchBotocore) {
  auto cases = vornCalls();
  json input = json::array();
  for (const auto& c : cases) {
    input.push_back({{"service", "ec2"}, {"operation", c.operation}, {"params", c.params}});
  }
  json reference = testing::runBotocore("botocore_serialize.py", input);
  ASSERT_EQ(reference.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(formEncode(ec2QueryParams(cases[i].operation, cases[i].params)),
              reference[i]["body"].get<std::string>())
        << cases[i].operation << " " << cases[i].params.dump();
  }
}

TEST(Ec2Query, FlattensAsEc2Expects) {
  FormParams pairs = ec2QueryParams("RunInstances", runInstancesParams("c7g.large"));
  auto value = [&](const std::string& key) {
    for (const auto& [k, v] : pairs) {
      if (k == key) return v;
    }
    return std::string("<absent>");
  };
  EXPECT_EQ(value("Action"), "RunInstances");
  EXPECT_EQ(value("Version"), "2016-11-15");
  EXPECT_EQ(value("BlockDeviceMapping.1.Ebs.Throughput"), "125");
  EXPECT_EQ(value("NetworkInterface.1.SecurityGroupId.1"), "sg-0a1b2c3d4e5f60718");
  EXPECT_EQ(value("NetworkInterface.1.AssociatePublicIpAddress"), "true");
  EXPECT_EQ(value("TagSpecification.2.ResourceType"), "volume");
  EXPECT_EQ(value("TagSpecification.2.Tag.4.Key"), "CreatedAt");
  EXPECT_EQ(value("KeyName"), "<absent>");
  EXPECT_EQ(
      formEncode(
          ec2QueryParams("CreateSecurityGroup",
                         {{"GroupName", "a b+c/d~e"}, {"Description", "x"}, {"VpcId", nullptr}})),
      "Action=CreateSecurityGroup&GroupDescription=x&GroupName=a+b%2Bc%2Fd~e&Version=2016-11-15");
}

TEST(Ec2Query, RefusesWhatTheModelDoesNotHave) {
  struct Bad {
    std::string operation;
    json params;
    std::string message;
  };
  for (const auto& bad : std::vector<Bad>{
           {"DescribeVpcs",
            {{"Filter", json::array()}},
            "EC2 DescribeVpcs: unknown parameter Filter"},
           {"DescribeVpcs",
            {{"Filters", {{{"Name", "x"}, {"Value", {"y"}}}}}},
            "EC2 DescribeVpcs: unknown parameter Filter.1.Value"},
           {"RunInstances",
            {{"MinCount", "1"}},
            "EC2 RunInstances: parameter MinCount must be an integer"},
           {"TerminateInstances",
            {{"InstanceIds", "i-1"}},
            "EC2 TerminateInstances: parameter InstanceId must be a list"},
           {"RebootInstances", json::object(),
            "EC2 RebootInstances: operation not in the client's model"},
       }) {
    try {
      ec2QueryParams(bad.operation, bad.params);
      ADD_FAILURE() << bad.message;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), bad.message);
    }
  }
}

TEST(Ec2Query, ModelIsBotocoresAsGenerated) {
  auto result = vorn::testing::runTool(VORN_SOURCE_DIR "/scripts/gen-ec2-model --check");
  EXPECT_EQ(result.status, 0) << "run scripts/gen-ec2-model to regenerate ec2_model.cpp";
}

}  // namespace
}  // namespace vorn::aws
