// Launch, wait, inventory and guarded termination against the fake cloud.
#include <fmt/format.h>

#include "base/quote.h"
#include "cloud/cloud_test_fixture.h"
#include "cloud/session.h"

namespace vorn {
namespace {

using nlohmann::json;
using std::chrono::minutes;
using testing::callCount;
using testing::CloudTest;
using testing::thrown;

class InstanceTest : public CloudTest {
 protected:
  // A spec the fake accepts: its arm64 Ubuntu image, a public subnet, a
  // group of its own. The first deployment is 0a1b2c3d.
  LaunchSpec spec(const std::string& instanceType = "c7g.large") {
    AWS s = session();
    LaunchSpec spec;
    spec.DeploymentID = fmt::format("0a1b2c{:02x}", 0x3d + launches_++);
    spec.AMI = s.ResolveAMI(ctx, "24.04", "arm64");
    spec.InstanceType = instanceType;
    auto [vpc, subnet] = s.defaultVPCSubnet(ctx);
    spec.SubnetID = subnet;
    spec.SecurityGrp = s.CreateSecurityGroup(ctx, spec.DeploymentID, vpc, "0.0.0.0/0");
    spec.UserData = "H4sIAAAAAAAA/ytLLSrOzM9TMNQz0jPQM+LKSy1KLUpNzs8rSc0rUTA0AAAi5bl6HgAAAA==";
    spec.VolumeSizeGB = 30;
    spec.VolumeIOPS = 3000;
    spec.VolumeTputMB = 125;
    spec.CPUCredits = "standard";
    return spec;
  }
  json instance(const std::string& id) {
    json region = fake().region();
    for (const json& i : region["instances"]) {
      if (i["id"] == id) return i;
    }
    return nullptr;
  }
  std::string seedInstance(json tags, json fields = json::object()) {
    fields["tags"] = std::move(tags);
    return fake().seed("instance", fields)["id"];
  }

 private:
  int launches_ = 0;
};

TEST_F(InstanceTest, RunsExactlyTheRequestedInstance) {
  LaunchSpec s = spec("t4g.small");
  s.KeyName = session().CreateKeyPair(ctx, s.DeploymentID).first;
  std::string id = session().RunInstance(ctx, s);
  json params = instance(id)["run_params"];
  // The tags' CreatedAt values are checked apart: they follow the clock.
  for (json& spec : params["TagSpecifications"]) {
    ASSERT_EQ(spec["Tags"][3]["Key"], "CreatedAt");
    EXPECT_EQ(spec["Tags"][3]["Value"].get<std::string>().size(), 20u);
    spec["Tags"].erase(3);
  }
  json tags = {{{"Key", "Name"}, {"Value", "vorn-0a1b2c3d"}},
               {{"Key", "ManagedBy"}, {"Value", "vorn"}},
               {{"Key", "VornDeploymentId"}, {"Value", "0a1b2c3d"}}};
  EXPECT_EQ(params, json({
                        {"ImageId", s.AMI},
                        {"InstanceType", "t4g.small"},
                        {"MinCount", 1},
                        {"MaxCount", 1},
                        {"ClientToken", "vorn-0a1b2c3d"},
                        {"UserData", s.UserData},
                        {"KeyName", "vorn-0a1b2c3d"},
                        {"BlockDeviceMappings",
                         {{{"DeviceName", "/dev/sda1"},
                           {"Ebs",
                            {{"VolumeType", "gp3"},
                             {"VolumeSize", 30},
                             {"Iops", 3000},
                             {"Throughput", 125},
                             {"DeleteOnTermination", true},
                             {"Encrypted", true}}}}}},
                        {"NetworkInterfaces",
                         {{{"DeviceIndex", 0},
                           {"SubnetId", s.SubnetID},
                           {"Groups", {s.SecurityGrp}},
                           {"AssociatePublicIpAddress", true},
                           {"DeleteOnTermination", true}}}},
                        {"MetadataOptions",
                         {{"HttpEndpoint", "enabled"},
                          {"HttpTokens", "required"},
                          {"HttpPutResponseHopLimit", 1}}},
                        {"TagSpecifications",
                         {{{"ResourceType", "instance"}, {"Tags", tags}},
                          {{"ResourceType", "volume"}, {"Tags", tags}},
                          {{"ResourceType", "network-interface"}, {"Tags", tags}}}},
                        {"CreditSpecification", {{"CpuCredits", "standard"}}},
                    }))
      << params.dump(1);
  EXPECT_EQ(instance(id)["key_name"], "vorn-0a1b2c3d");
}

TEST_F(InstanceTest, CreditsOnlyForBurstableTypesAndKeysOnlyWhenNamed) {
  struct Case {
    const char* type;
    const char* credits;
    bool sent;
  };
  for (Case c : {Case{"c7g.large", "standard", false}, Case{"t4g.small", "", false},
                 Case{"t4g.nano", "unlimited", true}}) {
    SCOPED_TRACE(c.type);
    LaunchSpec s = spec(c.type);
    s.CPUCredits = c.credits;
    json params = instance(session().RunInstance(ctx, s))["run_params"];
    EXPECT_EQ(params.contains("CreditSpecification"), c.sent);
    EXPECT_FALSE(params.contains("KeyName"));
    EXPECT_FALSE(params.contains("SubnetId"));
    EXPECT_FALSE(params.contains("SecurityGroupIds"));
  }
}

TEST_F(InstanceTest, RootDeviceOfTheImage) {
  LaunchSpec s = spec();
  json xvda = fake().seed("image", {{"architecture", "arm64"}, {"root_device_name", "/dev/xvda"}});
  json bare = fake().seed("image", {{"architecture", "arm64"}, {"root_device_name", nullptr}});
  EXPECT_EQ(session().rootDeviceName(ctx, xvda["id"]), "/dev/xvda");
  EXPECT_EQ(session().rootDeviceName(ctx, bare["id"]), "/dev/sda1");
  s.AMI = xvda["id"];
  json params = instance(session().RunInstance(ctx, s))["run_params"];
  EXPECT_EQ(params["BlockDeviceMappings"][0]["DeviceName"], "/dev/xvda");

  s.AMI = "ami-0123456789abcdef0";
  Error e = thrown([&] { session().RunInstance(ctx, s); });
  EXPECT_TRUE(
      e.message().starts_with("describe image ami-0123456789abcdef0: operation error EC2: "));
  EXPECT_EQ(callCount(fake(), "RunInstances"), 1u);
}

TEST_F(InstanceTest, RunFailures) {
  LaunchSpec s = spec();
  fake().fault("RunInstances",
               {{"code", "InsufficientInstanceCapacity"}, {"status", 500}, {"times", nullptr}});
  Error e = thrown([&] { session().RunInstance(ctx, s); });
  EXPECT_TRUE(e.message().starts_with("run instance: operation error EC2: RunInstances"))
      << e.message();
  ASSERT_NE(e.serviceFault(), nullptr);
  EXPECT_EQ(e.serviceFault()->code, "InsufficientInstanceCapacity");
  // The client's own retries, and no more.
  EXPECT_EQ(callCount(fake(), "RunInstances"), 3u);
}

TEST_F(InstanceTest, ARetryAfterALostAnswerGetsTheFirstInstance) {
  fake().fault("RunInstances", {{"action", "close_after"}});
  std::string id = session().RunInstance(ctx, spec());
  EXPECT_EQ(callCount(fake(), "RunInstances"), 2u);
  ASSERT_EQ(fake().region()["instances"].size(), 1u);
  EXPECT_EQ(instance(id)["run_params"]["ClientToken"], "vorn-0a1b2c3d");
}

TEST_F(InstanceTest, WaitsForThePublicAddress) {
  fake().admin("POST", "config", {{"latencies", {{"pending", 40}}}});
  std::string id = session().RunInstance(ctx, spec());
  std::string ip = session().WaitForRunning(ctx, id, minutes(12));
  EXPECT_EQ(ip, instance(id)["public_ip"]);
  EXPECT_FALSE(ip.empty());
  EXPECT_FALSE(time->sleeps.empty());
}

TEST_F(InstanceTest, WaitFailures) {
  fake().admin("POST", "config", {{"latencies", {{"pending", 3600}}}});
  std::string id = session().RunInstance(ctx, spec());
  Error timedOut = thrown([&] { session().WaitForRunning(ctx, id, minutes(2)); });
  EXPECT_TRUE(timedOut.message().starts_with("wait for " + id + " to run: ")) << timedOut.message();

  Context cancelled = ctx.withCancel();
  cancelled.cancel();
  Error interrupted = thrown([&] { session().WaitForRunning(cancelled, id, minutes(12)); });
  EXPECT_TRUE(interrupted.message().starts_with("wait for " + id + " to run: "));
  EXPECT_TRUE(interrupted.is(ErrorKind::cancelled));

  fake().admin("POST", "config", {{"latencies", {{"pending", 0}}}, {"public_ip", nullptr}});
  std::string noAddress = session().RunInstance(ctx, spec());
  EXPECT_EQ(
      thrown([&] { session().WaitForRunning(ctx, noAddress, minutes(12)); }).message(),
      "instance " + noAddress +
          " has no public IP; check the subnet's auto-assign setting or its internet gateway");

  for (const std::string hostile : {"2001:db8::1", "203.0.113.9\n\x1b[2J"}) {
    fake().admin("POST", "config", {{"public_ip", hostile}});
    std::string odd = session().RunInstance(ctx, spec());
    EXPECT_EQ(thrown([&] { session().WaitForRunning(ctx, odd, minutes(12)); }).message(),
              fmt::format("instance {} reported public IP {}, which is not an IPv4 address", odd,
                          goQuote(hostile)));
  }
}

TEST_F(InstanceTest, FindsEverythingOfOneDeploymentByItsTags) {
  const json ours = {{"ManagedBy", "vorn"}, {"VornDeploymentId", "aaaa0001"}};
  std::string gone = seedInstance(ours, {{"state", "terminated"}});
  std::string live = seedInstance(ours, {{"public_ip", "203.0.113.9"}});
  seedInstance({{"ManagedBy", "vorn"}, {"VornDeploymentId", "bbbb0002"}});
  seedInstance({{"VornDeploymentId", "aaaa0001"}});
  std::string legacy = fake().seed(
      "security_group",
      {{"name", "quillbox-aaaa0001"},
       {"tags", {{"ManagedBy", "quillbox"}, {"QuillboxDeploymentId", "aaaa0001"}}}})["id"];
  fake().seed("security_group",
              {{"name", "vorn-aaaa0001"}, {"tags", {{"VornDeploymentId", "aaaa0001"}}}});
  fake().seed("key_pair", {{"name", "vorn-aaaa0001"}, {"tags", ours}});
  fake().seed("key_pair", {{"name", "vorn-bbbb0002"},
                           {"tags", {{"ManagedBy", "vorn"}, {"VornDeploymentId", "bbbb0002"}}}});

  DeploymentResources found = session().FindDeployment(ctx, "aaaa0001");
  ASSERT_EQ(found.Instances.size(), 2u);
  EXPECT_EQ(found.Instances[0].InstanceID + found.Instances[1].InstanceID, gone + live);
  EXPECT_EQ(found.current()->InstanceID, live);
  EXPECT_EQ(found.current()->PublicIP, "203.0.113.9");
  EXPECT_EQ(found.SecurityGroupIDs, std::vector<std::string>{legacy});
  ASSERT_EQ(found.KeyPairs.size(), 1u);
  EXPECT_EQ(found.KeyPairs[0].Name, "vorn-aaaa0001");
  EXPECT_TRUE(found.anyLeft());

  session().TerminateInstance(ctx, live, minutes(10));
  fake().admin("POST", "delete", {{"kind", "key_pair"}, {"id", "vorn-aaaa0001"}});
  fake().admin("POST", "delete", {{"kind", "security_group"}, {"id", legacy}});
  found = session().FindDeployment(ctx, "aaaa0001");
  EXPECT_EQ(found.current()->State, "terminated");
  EXPECT_FALSE(found.anyLeft());
  EXPECT_EQ(session().FindDeployment(ctx, "").Instances.size(), 0u);
}

TEST_F(InstanceTest, ListsOnlyLiveManagedInstances) {
  std::string a = seedInstance(
      {{"Name", "vorn-aaaa0001"}, {"ManagedBy", "vorn"}, {"VornDeploymentId", "aaaa0001"}},
      {{"public_ip", "203.0.113.9"},
       {"instance_type", "c7g.large"},
       {"launch_time", "2026-03-01T09:05:07+00:00"}});
  std::string b = seedInstance({{"QuillboxDeploymentId", "bbbb0002"}, {"ManagedBy", "quillbox"}},
                               {{"state", "stopped"}});
  std::string c = seedInstance({{"QuillboxDeploymentId", "old00001"},
                                {"ManagedBy", "vorn"},
                                {"VornDeploymentId", "cccc0003"}},
                               {{"state", "shutting-down"}});
  std::string d = seedInstance({{"ManagedBy", "vorn"}}, {{"state", "pending"}});
  seedInstance({{"ManagedBy", "vorn"}, {"VornDeploymentId", "eeee0005"}},
               {{"state", "terminated"}});
  seedInstance({{"ManagedBy", "VORN"}, {"VornDeploymentId", "ffff0006"}});
  seedInstance(json::object());
  fake().seed("instance", {{"region", "us-east-1"}, {"tags", {{"ManagedBy", "vorn"}}}});

  std::vector<ManagedInstance> listed = session().ListManaged(ctx);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0].DeploymentID, "aaaa0001");
  EXPECT_EQ(listed[0].InstanceID, a);
  EXPECT_EQ(listed[0].State, "running");
  EXPECT_EQ(listed[0].PublicIP, "203.0.113.9");
  EXPECT_EQ(listed[0].InstanceType, "c7g.large");
  EXPECT_EQ(listed[0].LaunchedAt,
            std::chrono::system_clock::time_point(std::chrono::seconds(1772355907)));
  EXPECT_EQ(listed[1].DeploymentID, "bbbb0002");
  EXPECT_EQ(listed[1].InstanceID, b);
  EXPECT_EQ(listed[1].State, "stopped");
  EXPECT_EQ(listed[1].PublicIP, "");
  EXPECT_EQ(listed[2].DeploymentID, "cccc0003");
  EXPECT_EQ(listed[2].InstanceID, c);
  EXPECT_EQ(listed[3].DeploymentID, "");
  EXPECT_EQ(listed[3].InstanceID, d);

  fake().fault("DescribeInstances", {{"code", "UnauthorizedOperation"}, {"status", 403}});
  EXPECT_TRUE(thrown([&] { session().ListManaged(ctx); })
                  .message()
                  .starts_with("describe instances: operation error EC2: DescribeInstances"));
}

TEST_F(InstanceTest, TerminatesOnlyOurInstances) {
  std::string plain = seedInstance({{"Name", "web"}});
  std::string lookalike = seedInstance({{"ManagedBy", "Vorn"}});
  for (const std::string& id : {plain, lookalike}) {
    EXPECT_EQ(thrown([&] { session().TerminateInstance(ctx, id, minutes(10)); }).message(),
              "instance " + id + " is not tagged ManagedBy=vorn; refusing to terminate it");
    EXPECT_EQ(instance(id)["state"], "running");
  }
  EXPECT_EQ(callCount(fake(), "TerminateInstances"), 0u);

  std::string legacy = seedInstance({{"ManagedBy", "quillbox"}});
  std::string ours = session().RunInstance(ctx, spec());
  session().TerminateInstance(ctx, legacy, minutes(10));
  session().TerminateInstance(ctx, ours, minutes(10));
  EXPECT_EQ(instance(legacy)["state"], "terminated");
  EXPECT_EQ(instance(ours)["state"], "terminated");

  Error missing =
      thrown([&] { session().TerminateInstance(ctx, "i-0123456789abcdef0", minutes(1)); });
  EXPECT_TRUE(missing.message().starts_with("describe i-0123456789abcdef0: operation error EC2: "));
}

TEST_F(InstanceTest, TerminationFailures) {
  std::string id = seedInstance({{"ManagedBy", "vorn"}});
  fake().fault("TerminateInstances", {{"code", "UnauthorizedOperation"}, {"status", 403}});
  EXPECT_TRUE(thrown([&] { session().TerminateInstance(ctx, id, minutes(10)); })
                  .message()
                  .starts_with("terminate " + id + ": operation error EC2: TerminateInstances"));

  fake().admin("POST", "config", {{"latencies", {{"shutting_down", 3600}}}});
  Error e = thrown([&] { session().TerminateInstance(ctx, id, minutes(2)); });
  EXPECT_TRUE(e.message().starts_with("wait for " + id + " to terminate: ")) << e.message();
  EXPECT_EQ(instance(id)["state"], "shutting-down");
}

TEST_F(InstanceTest, StopAndStartBringANewAddress) {
  fake().admin("POST", "config", {{"latencies", {{"pending", 40}, {"stopping", 50}}}});
  LaunchSpec s = spec();
  std::string id = session().RunInstance(ctx, s);
  std::string first = session().WaitForRunning(ctx, id, minutes(12));
  session().StopInstance(ctx, id, s.DeploymentID);
  session().WaitForStopped(ctx, id, minutes(10));
  EXPECT_EQ(instance(id)["state"], "stopped");
  session().StartInstance(ctx, id, s.DeploymentID);
  std::string second = session().WaitForRunning(ctx, id, minutes(12));
  EXPECT_NE(second, first);
  EXPECT_EQ(second, instance(id)["public_ip"]);
}

TEST_F(InstanceTest, StopAndStartOnlyTheDeploymentsOwnInstance) {
  struct Case {
    const char* what;
    json tags;
  };
  for (const Case& c :
       {Case{"untagged", json::object()},
        Case{"another deployment's", {{"ManagedBy", "vorn"}, {"VornDeploymentId", "99999999"}}},
        Case{"unmanaged", {{"VornDeploymentId", "0a1b2c3d"}}}}) {
    SCOPED_TRACE(c.what);
    std::string id = seedInstance(c.tags, {{"state", "stopped"}});
    EXPECT_EQ(thrown([&] { session().StartInstance(ctx, id, "0a1b2c3d"); }).message(),
              "instance " + id +
                  " is not tagged ManagedBy=vorn with deployment 0a1b2c3d; refusing to start it");
    thrown([&] { session().StopInstance(ctx, id, "0a1b2c3d"); });
    EXPECT_EQ(instance(id)["state"], "stopped");
  }
  EXPECT_EQ(callCount(fake(), "StartInstances") + callCount(fake(), "StopInstances"), 0u);
  // The earlier product's tags are ours too.
  std::string legacy = seedInstance(
      {{"ManagedBy", "quillbox"}, {"QuillboxDeploymentId", "0a1b2c3d"}}, {{"state", "stopped"}});
  session().StartInstance(ctx, legacy, "0a1b2c3d");
  EXPECT_EQ(instance(legacy)["state"], "running");
}

TEST_F(InstanceTest, StopAndStartFailures) {
  LaunchSpec s = spec();
  std::string id = session().RunInstance(ctx, s);
  fake().admin("POST", "update", {{"kind", "instance"}, {"id", id}, {"state", "shutting-down"}});
  Error refused = thrown([&] { session().StopInstance(ctx, id, s.DeploymentID); });
  EXPECT_TRUE(refused.message().starts_with("stop " + id + ": operation error EC2: "))
      << refused.message();
  ASSERT_NE(refused.serviceFault(), nullptr);
  EXPECT_EQ(refused.serviceFault()->code, "IncorrectInstanceState");

  fake().admin("POST", "update", {{"kind", "instance"}, {"id", id}, {"state", "pending"}});
  EXPECT_EQ(thrown([&] { session().WaitForStopped(ctx, id, minutes(10)); }).message(),
            "wait for " + id + " to stop: waiter state transitioned to Failure");
}

}  // namespace
}  // namespace vorn
