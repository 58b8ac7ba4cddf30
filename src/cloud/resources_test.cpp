// Image, network, security group and key pair operations against the fake cloud.
#include <algorithm>
#include <thread>

#include "cloud/cloud_test_fixture.h"
#include "cloud/session.h"
#include "support/run_tool.h"

namespace vorn {
namespace {

using nlohmann::json;
using testing::callCount;
using testing::CloudTest;
using testing::thrown;

// The first of `items` (from the fake's state) whose `field` is `value`.
json find(const json& items, const std::string& field, const std::string& value) {
  for (const json& item : items) {
    if (item[field] == value) return item;
  }
  return nullptr;
}

TEST_F(CloudTest, ResolveAMIFromTheUbuntuParameter) {
  const std::string name =
      "/aws/service/canonical/ubuntu/server/24.04/stable/current/arm64/hvm/ebs-gp3/ami-id";
  json parameter = find(fake().region()["ssm_parameters"], "name", name);
  ASSERT_FALSE(parameter.is_null());
  EXPECT_EQ(session().ResolveAMI(ctx, "24.04", "arm64"), parameter["value"]);
  EXPECT_EQ(fake().calls("GetParameter")[0]["params"], json({{"Name", name}}));
}

TEST_F(CloudTest, ResolveAMIExplainsAMissingParameter) {
  Error e = thrown([&] { session().ResolveAMI(ctx, "19.04", "arm64"); });
  EXPECT_TRUE(
      e.message().starts_with("look up Ubuntu 19.04 (arm64) AMI via SSM parameter "
                              "/aws/service/canonical/ubuntu/server/19.04/stable/current/arm64/hvm/"
                              "ebs-gp3/ami-id: operation error SSM: GetParameter, "))
      << e.message();
  EXPECT_TRUE(e.message().ends_with("\n    (pass --ami to specify one directly)"));
  ASSERT_NE(e.serviceFault(), nullptr);
  EXPECT_EQ(e.serviceFault()->code, "ParameterNotFound");
}

class NetworkTest : public CloudTest {
 protected:
  json subnetsOf(const std::string& vpcID) {
    json found = json::array();
    json region = fake().region();
    for (const json& s : region["subnets"]) {
      if (s["vpc_id"] == vpcID) found.push_back(s);
    }
    return found;
  }
};

TEST_F(NetworkTest, DefaultSubnetPrefersPublicAddresses) {
  json vpcs = fake().region()["vpcs"];
  std::string vpcID = vpcs[0]["id"];
  json subnets = subnetsOf(vpcID);
  ASSERT_EQ(subnets.size(), 3u);
  ASSERT_FALSE(subnets[0]["map_public_ip"].get<bool>());
  ASSERT_TRUE(subnets[1]["map_public_ip"].get<bool>());
  EXPECT_EQ(session().defaultVPCSubnet(ctx),
            std::make_pair(vpcID, subnets[1]["id"].get<std::string>()));
  EXPECT_EQ(session().SubnetVPC(ctx, subnets[2]["id"]), vpcID);

  // Without a public subnet, the first one will do.
  for (const json& s : subnets) {
    fake().admin("POST", "update", {{"kind", "subnet"}, {"id", s["id"]}, {"map_public_ip", false}});
  }
  EXPECT_EQ(session().defaultVPCSubnet(ctx).second, subnets[0]["id"]);

  for (const json& s : subnets)
    fake().admin("POST", "delete", {{"kind", "subnet"}, {"id", s["id"]}});
  EXPECT_EQ(thrown([&] { session().defaultVPCSubnet(ctx); }).message(),
            "default VPC " + vpcID + " has no subnets; pass --subnet");

  fake().admin("POST", "update", {{"kind", "vpc"}, {"id", vpcID}, {"is_default", false}});
  EXPECT_EQ(thrown([&] { session().defaultVPCSubnet(ctx); }).message(),
            "no default VPC in this region; pass --subnet explicitly");
}

TEST_F(NetworkTest, LookupFailures) {
  EXPECT_TRUE(thrown([&] { session().SubnetVPC(ctx, "subnet-0123456789abcdef0"); })
                  .message()
                  .starts_with("describe subnet subnet-0123456789abcdef0: operation error EC2: "));
  fake().fault("DescribeVpcs", {{"code", "UnauthorizedOperation"}, {"status", 403}});
  EXPECT_TRUE(thrown([&] { session().defaultVPCSubnet(ctx); })
                  .message()
                  .starts_with("describe VPCs: operation error EC2: DescribeVpcs"));
  fake().fault("DescribeSubnets", {{"code", "UnauthorizedOperation"}, {"status", 403}});
  EXPECT_TRUE(thrown([&] { session().defaultVPCSubnet(ctx); })
                  .message()
                  .starts_with("describe subnets: operation error EC2: DescribeSubnets"));
}

class SecurityGroupTest : public CloudTest {
 protected:
  std::string vpcID() { return fake().region()["vpcs"][0]["id"]; }
  json group(const std::string& id) { return find(fake().region()["security_groups"], "id", id); }
  // {protocol, port, cidr} of every rule, in order.
  std::vector<std::string> rules(const std::string& id) {
    std::vector<std::string> out;
    json found = group(id);
    for (const json& rule : found["ingress"]) {
      out.push_back(rule["protocol"].get<std::string>() + "/" +
                    std::to_string(rule["from_port"].get<int>()) + "-" +
                    std::to_string(rule["to_port"].get<int>()) + " " +
                    rule["cidr"].get<std::string>() + " " + rule["description"].get<std::string>());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(SecurityGroupTest, CreatedWithThePortsOfTheProxy) {
  std::string id = session().CreateSecurityGroup(ctx, "0a1b2c3d", vpcID(), "203.0.113.7/32");
  json created = group(id);
  EXPECT_EQ(created["name"], "vorn-0a1b2c3d");
  EXPECT_EQ(created["description"], "vorn proxy stack (VLESS/REALITY, Hysteria2, SSH)");
  EXPECT_EQ(created["vpc_id"], vpcID());
  json tags = created["tags"];
  EXPECT_EQ(tags["Name"], "vorn-0a1b2c3d");
  EXPECT_EQ(tags["ManagedBy"], "vorn");
  EXPECT_EQ(tags["VornDeploymentId"], "0a1b2c3d");
  EXPECT_EQ(tags.size(), 4u);
  EXPECT_EQ(rules(id), (std::vector<std::string>{
                           "tcp/22-22 203.0.113.7/32 SSH",
                           "tcp/443-443 0.0.0.0/0 VLESS + REALITY",
                           "tcp/443-443 ::/0 VLESS + REALITY",
                           "tcp/80-80 0.0.0.0/0 nginx redirect / cover site",
                           "tcp/80-80 ::/0 nginx redirect / cover site",
                           "tcp/8443-8443 203.0.113.7/32 SSH fallback",
                           "udp/443-443 0.0.0.0/0 Hysteria2 (QUIC)",
                           "udp/443-443 ::/0 Hysteria2 (QUIC)",
                       }));
  // All five permissions travel in one call.
  json calls = fake().calls("AuthorizeSecurityGroupIngress");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["params"]["IpPermissions"].size(), 5u);
}

// CloudFront's origin-facing list differs from region to region; a rule
// from it opens the port to CloudFront alone.
TEST_F(SecurityGroupTest, OriginPortOpenToCloudFrontOnly) {
  ManagedPrefixList list = session().CloudFrontOriginPrefixList(ctx);
  json held = find(fake().region()["prefix_lists"], "name", cloudFrontOriginPrefixListName);
  EXPECT_EQ(list.ID, held["id"]);
  EXPECT_EQ(list.MaxEntries, held["max_entries"]);
  EXPECT_NE(session("us-east-1").CloudFrontOriginPrefixList(ctx).ID, list.ID);

  std::string id = session().CreateSecurityGroup(ctx, "0a1b2c3d", vpcID(), "203.0.113.7/32");
  session().AuthorizePrefixListIngress(ctx, id, 8080, list.ID, "CloudFront origin");
  json origin = group(id)["ingress"].back();
  EXPECT_EQ(origin["prefix_list_id"], list.ID);
  EXPECT_EQ(origin["from_port"], 8080);
  EXPECT_EQ(origin["cidr"], nullptr);
  EXPECT_EQ(origin["description"], "CloudFront origin");

  fake().admin("POST", "update", {{"kind", "prefix_list"}, {"id", list.ID}, {"max_entries", 0}});
  EXPECT_TRUE(thrown([&] { session().CloudFrontOriginPrefixList(ctx); })
                  .message()
                  .starts_with("describe CloudFront's prefix list: "
                               "com.amazonaws.global.cloudfront.origin-facing has no ID or size"));
  fake().admin("POST", "delete", {{"kind", "prefix_list"}, {"id", list.ID}});
  EXPECT_EQ(thrown([&] { session().CloudFrontOriginPrefixList(ctx); }).message(),
            "describe CloudFront's prefix list: ap-northeast-2 has no "
            "com.amazonaws.global.cloudfront.origin-facing");
}

TEST_F(SecurityGroupTest, SSHOpenToEveryoneOpensItOverIPv6Too) {
  std::string id = session().CreateSecurityGroup(ctx, "0a1b2c3d", vpcID(), "0.0.0.0/0");
  std::vector<std::string> all = rules(id);
  EXPECT_EQ(all.size(), 10u);
  EXPECT_NE(std::find(all.begin(), all.end(), "tcp/22-22 ::/0 SSH"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "tcp/8443-8443 ::/0 SSH fallback"), all.end());
}

TEST_F(SecurityGroupTest, RefusedRulesTakeTheGroupAway) {
  std::size_t before = fake().region()["security_groups"].size();
  Error e = thrown([&] { session().CreateSecurityGroup(ctx, "0a1b2c3d", vpcID(), "not-a-cidr"); });
  EXPECT_TRUE(e.message().starts_with("authorize ingress: operation error EC2: ")) << e.message();
  EXPECT_EQ(fake().region()["security_groups"].size(), before);
  EXPECT_EQ(callCount(fake(), "DeleteSecurityGroup"), 1u);

  fake().fault("CreateSecurityGroup", {{"code", "VPCIdNotSpecified"}, {"status", 400}});
  e = thrown([&] { session().CreateSecurityGroup(ctx, "0a1b2c3d", vpcID(), "0.0.0.0/0"); });
  EXPECT_TRUE(e.message().starts_with("create security group: operation error EC2: "));
  EXPECT_EQ(fake().region()["security_groups"].size(), before);
}

TEST_F(SecurityGroupTest, AnInterruptedAuthorisationStillTakesTheGroupAway) {
  std::size_t before = fake().region()["security_groups"].size();
  fake().fault("AuthorizeSecurityGroupIngress", {{"action", "hang"}});
  std::thread interrupt([&] {
    while (fake().admin("GET", "faults")["hanging"] == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ctx.cancel();
  });
  Error e = thrown([&] { session().CreateSecurityGroup(ctx, "0a1b2c3d", vpcID(), "0.0.0.0/0"); });
  interrupt.join();
  fake().admin("POST", "release", json::object());
  EXPECT_TRUE(e.message().starts_with("authorize ingress: ")) << e.message();
  EXPECT_TRUE(e.is(ErrorKind::cancelled));
  EXPECT_EQ(fake().region()["security_groups"].size(), before);
}

class DeleteGroupTest : public SecurityGroupTest {
 protected:
  std::string seedGroup(json tags) {
    return fake().seed("security_group",
                       {{"name", "g"}, {"description", "d"}, {"tags", tags}})["id"];
  }
};

TEST_F(DeleteGroupTest, OnlyOurGroupsAreDeleted) {
  std::string plain = seedGroup(json::object());
  std::string lookalike = seedGroup({{"ManagedBy", "Vorn"}});
  for (const std::string& id : {plain, lookalike}) {
    EXPECT_EQ(thrown([&] { session().DeleteSecurityGroup(ctx, id); }).message(),
              "security group " + id + " is not tagged ManagedBy=vorn; refusing to delete it");
    EXPECT_FALSE(group(id).is_null());
  }
  EXPECT_EQ(callCount(fake(), "DeleteSecurityGroup"), 0u);

  std::string legacy = seedGroup({{"ManagedBy", "quillbox"}});
  std::string ours = session().CreateSecurityGroup(ctx, "0a1b2c3d", vpcID(), "0.0.0.0/0");
  session().DeleteSecurityGroup(ctx, legacy);
  session().DeleteSecurityGroup(ctx, ours);
  EXPECT_TRUE(group(legacy).is_null());
  EXPECT_TRUE(group(ours).is_null());
  EXPECT_TRUE(time->sleeps.empty());
}

TEST_F(DeleteGroupTest, ADescribeFailureDeletesNothing) {
  std::string id = seedGroup({{"ManagedBy", "vorn"}});
  fake().fault("DescribeSecurityGroups", {{"code", "UnauthorizedOperation"}, {"status", 403}});
  Error e = thrown([&] { session().DeleteSecurityGroup(ctx, id); });
  EXPECT_TRUE(e.message().starts_with("describe security group " + id + ": operation error EC2: "));
  EXPECT_EQ(callCount(fake(), "DeleteSecurityGroup"), 0u);
}

TEST_F(DeleteGroupTest, RetriesWhileTheGroupIsInUse) {
  std::string id = seedGroup({{"ManagedBy", "vorn"}});
  fake().seed("instance", {{"group_ids", {id}}});
  Error e = thrown([&] { session().DeleteSecurityGroup(ctx, id); });
  EXPECT_TRUE(e.message().starts_with("delete security group " + id +
                                      " after retries: operation error EC2: DeleteSecurityGroup"))
      << e.message();
  ASSERT_NE(e.serviceFault(), nullptr);
  EXPECT_EQ(e.serviceFault()->code, "DependencyViolation");
  EXPECT_EQ(callCount(fake(), "DeleteSecurityGroup"), 12u);
  EXPECT_EQ(time->sleeps, std::vector<std::chrono::nanoseconds>(12, std::chrono::seconds(5)));
  EXPECT_FALSE(group(id).is_null());
}

TEST_F(DeleteGroupTest, GoesOnceTheInstanceIsGone) {
  std::string id = seedGroup({{"ManagedBy", "vorn"}});
  fake().fault("DeleteSecurityGroup",
               {{"code", "DependencyViolation"}, {"status", 400}, {"times", 2}});
  session().DeleteSecurityGroup(ctx, id);
  EXPECT_EQ(callCount(fake(), "DeleteSecurityGroup"), 3u);
  EXPECT_EQ(time->sleeps.size(), 2u);
  EXPECT_TRUE(group(id).is_null());
}

TEST_F(DeleteGroupTest, OtherRefusalsAreNotRetried) {
  std::string id = seedGroup({{"ManagedBy", "vorn"}});
  fake().fault("DeleteSecurityGroup", {{"code", "dependencyviolation"}, {"status", 400}});
  Error e = thrown([&] { session().DeleteSecurityGroup(ctx, id); });
  EXPECT_TRUE(e.message().starts_with("delete security group " + id + ": operation error EC2: "));
  EXPECT_EQ(callCount(fake(), "DeleteSecurityGroup"), 1u);
  EXPECT_TRUE(time->sleeps.empty());
}

TEST_F(DeleteGroupTest, AnInterruptDuringThePauseEndsItAtOnce) {
  std::string id = seedGroup({{"ManagedBy", "vorn"}});
  fake().seed("instance", {{"group_ids", {id}}});
  time->cancelOnSleep = 2;
  Error e = thrown([&] { session().DeleteSecurityGroup(ctx, id); });
  // The context's own error, not wrapped in anything.
  EXPECT_EQ(e.ownKind(), ErrorKind::cancelled);
  EXPECT_EQ(e.cause(), nullptr);
  EXPECT_EQ(e.message(), Error::cancelled().message());
  EXPECT_EQ(callCount(fake(), "DeleteSecurityGroup"), 2u);
}

TEST_F(CloudTest, KeyPairsAreEd25519AndTagged) {
  auto [name, pem] = session().CreateKeyPair(ctx, "0a1b2c3d");
  EXPECT_EQ(name, "vorn-0a1b2c3d");
  json pair = find(fake().region()["key_pairs"], "name", name);
  ASSERT_FALSE(pair.is_null());
  EXPECT_EQ(pair["key_type"], "ed25519");
  EXPECT_EQ(pair["tags"]["ManagedBy"], "vorn");
  EXPECT_EQ(pair["tags"]["VornDeploymentId"], "0a1b2c3d");
  EXPECT_EQ(fake().calls("CreateKeyPair")[0]["params"]["KeyFormat"], "pem");
  // The material is a private key that matches the public key the cloud keeps.
  auto derived = vorn::testing::runTool(
      "f=$(mktemp) && cat > $f && chmod 600 $f && ssh-keygen -y -f $f | cut -d' ' -f1,2; rm -f $f",
      pem + "\n");
  EXPECT_EQ(derived.output, pair["public_key"].get<std::string>().substr(
                                0, pair["public_key"].get<std::string>().rfind(' ')) +
                                "\n");

  fake().fault("DeleteKeyPair", {{"code", "UnauthorizedOperation"}, {"status", 403}});
  EXPECT_TRUE(
      thrown([&] { session().DeleteKeyPair(ctx, name, "0a1b2c3d"); })
          .message()
          .starts_with("delete key pair vorn-0a1b2c3d: operation error EC2: DeleteKeyPair"));
  session().DeleteKeyPair(ctx, name, "0a1b2c3d");
  EXPECT_TRUE(find(fake().region()["key_pairs"], "name", name).is_null());
  // Gone already counts as deleted.
  session().DeleteKeyPair(ctx, name, "0a1b2c3d");

  fake().fault("CreateKeyPair", {{"code", "InvalidKeyPair.Duplicate"}, {"status", 400}});
  EXPECT_TRUE(thrown([&] { session().CreateKeyPair(ctx, "0a1b2c3d"); })
                  .message()
                  .starts_with("create key pair: operation error EC2: CreateKeyPair"));
}

TEST_F(CloudTest, DeleteKeyPairRefusesWhatIsNotThisDeployments) {
  fake().seed("key_pair", {{"name", "mine"}});
  fake().seed("key_pair", {{"name", "vorn-other"},
                           {"tags", {{"ManagedBy", "vorn"}, {"VornDeploymentId", "ffff0000"}}}});
  for (const char* name : {"mine", "vorn-other"}) {
    EXPECT_EQ(thrown([&] { session().DeleteKeyPair(ctx, name, "0a1b2c3d"); }).message(),
              fmt::format("key pair {} is not tagged ManagedBy=vorn with deployment 0a1b2c3d; "
                          "refusing to delete it",
                          name));
  }
  EXPECT_EQ(fake().region()["key_pairs"].size(), 2u);
  EXPECT_TRUE(fake().calls("DeleteKeyPair").empty());
}

}  // namespace
}  // namespace vorn
