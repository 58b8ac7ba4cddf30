// The whole client against tests/fakecloud, which checks every signature
// with botocore and every parameter against the service model, and keeps
// state like EC2 does: what vorn's calls need must work end to end.
#include <gtest/gtest.h>

#include "cloud/aws/curl_http.h"
#include "cloud/aws/ec2_client.h"
#include "cloud/aws/ssm_client.h"
#include "cloud/aws/sso_portal.h"
#include "cloud/aws/sts.h"
#include "cloud/aws/testdata/ec2_params.h"
#include "cloud/aws/waiters.h"
#include "support/fake_cloud.h"

namespace vorn::aws {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const Credentials fakeKeys{vorn::testing::FakeCloudServer::accessKeyID,
                           vorn::testing::FakeCloudServer::secretAccessKey,
                           "",
                           {}};
const std::string region = "ap-northeast-2";

class FakeCloud {
  vorn::testing::FakeCloudServer server_;

 public:
  FakeCloud() : url(server_.url()) {}

  // POSTs `body` to the admin endpoint `path` and returns the JSON answer.
  json admin(const std::string& path, const json& body) {
    HttpResponse response = http->send(
        Context(),
        {"POST", url + "/__admin/" + path, {{"Content-Type", "application/json"}}, body.dump()});
    if (response.status != 200) throw std::runtime_error(path + ": " + response.body);
    return json::parse(response.body);
  }

  ClientConfig config(Credentials creds = fakeKeys) {
    ClientConfig config;
    config.endpoint = url;
    config.region = region;
    config.credentials = [creds](const Context&) { return creds; };
    config.http = http;
    config.timing = Timing::real();
    // The fake moves instances on at once; recorded pauses keep the suite fast.
    config.timing.sleep = [this](const Context& ctx, std::chrono::nanoseconds d) {
      ctx.throwIfDone();
      sleeps.push_back(d);
    };
    return config;
  }

  std::string url;
  std::shared_ptr<CurlHttpClient> http = std::make_shared<CurlHttpClient>(CurlOptions{});
  std::vector<std::chrono::nanoseconds> sleeps;
};

using testing::tagSpecParams;

std::string faultCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.serviceFault() ? e.serviceFault()->code : e.message();
  }
  return "<success>";
}

TEST(FakeCloud, ALaunchAndTeardownAsVornRunsThem) {
  FakeCloud fake;
  Ec2Client ec2(fake.config());
  SsmClient ssm(fake.config());
  Context ctx;

  XmlDocument zones = ec2.call(ctx, "DescribeAvailabilityZones");
  EXPECT_FALSE(xmlText(zones.root(), "availabilityZoneInfo/item/zoneName").empty());

  std::string image =
      ssm.getParameter(
             ctx,
             "/aws/service/canonical/ubuntu/server/24.04/stable/current/arm64/hvm/ebs-gp3/"
             "ami-id")
          .value;
  ASSERT_TRUE(image.starts_with("ami-")) << image;
  XmlDocument images = ec2.call(ctx, "DescribeImages", {{"ImageIds", {image}}});
  std::string rootDevice = xmlText(images.root(), "imagesSet/item/rootDeviceName");
  EXPECT_EQ(rootDevice, "/dev/sda1");

  XmlDocument vpcs = ec2.call(ctx, "DescribeVpcs",
                              {{"Filters", {{{"Name", "is-default"}, {"Values", {"true"}}}}}});
  std::string vpc = xmlText(vpcs.root(), "vpcSet/item/vpcId");
  XmlDocument subnets =
      ec2.call(ctx, "DescribeSubnets", {{"Filters", {{{"Name", "vpc-id"}, {"Values", {vpc}}}}}});
  std::string subnet;
  for (pugi::xml_node item : xmlSelect(subnets.root(), "subnetSet/item")) {
    if (xmlText(item, "mapPublicIpOnLaunch") == "true" && subnet.empty()) {
      subnet = xmlText(item, "subnetId");
    }
  }
  ASSERT_FALSE(subnet.empty());

  XmlDocument group = ec2.call(ctx, "CreateSecurityGroup",
                               {{"GroupName", "vorn-1a2b3c4d"},
                                {"Description", "vorn proxy stack (VLESS/REALITY, Hysteria2, SSH)"},
                                {"VpcId", vpc},
                                {"TagSpecifications", {tagSpecParams("security-group")}}});
  std::string groupID = xmlText(group.root(), "groupId");
  ec2.call(ctx, "AuthorizeSecurityGroupIngress", testing::ingressParams(groupID, "0.0.0.0/0"));
  XmlDocument described = ec2.call(ctx, "DescribeSecurityGroups", {{"GroupIds", {groupID}}});
  bool managed = false;
  for (pugi::xml_node tag : xmlSelect(described.root(), "securityGroupInfo/item/tagSet/item")) {
    managed |= xmlText(tag, "key") == "ManagedBy" && xmlText(tag, "value") == "vorn";
  }
  EXPECT_TRUE(managed);

  XmlDocument key = ec2.call(ctx, "CreateKeyPair",
                             {{"KeyName", "vorn-1a2b3c4d"},
                              {"KeyType", "ed25519"},
                              {"KeyFormat", "pem"},
                              {"TagSpecifications", {tagSpecParams("key-pair")}}});
  EXPECT_TRUE(xmlText(key.root(), "keyMaterial").starts_with("-----BEGIN")) << "key material";

  json launch = testing::runInstancesParams("t4g.small", {image, subnet, groupID, rootDevice});
  launch["KeyName"] = "vorn-1a2b3c4d";
  launch["CreditSpecification"] = {{"CpuCredits", "standard"}};
  XmlDocument run = ec2.call(ctx, "RunInstances", launch);
  std::string instance = xmlText(run.root(), "instancesSet/item/instanceId");
  ASSERT_FALSE(instance.empty());

  json byID = {{"InstanceIds", {instance}}};
  XmlDocument up = waitFor(ctx, ec2, instanceRunningWaiter(), byID, 12min);
  EXPECT_FALSE(xmlText(up.root(), "reservationSet/item/instancesSet/item/ipAddress").empty());

  EXPECT_EQ(faultCode([&] {
              ec2.call(ctx, "DeleteSecurityGroup", {{"GroupId", groupID}});
            }),
            "DependencyViolation");
  ec2.call(ctx, "TerminateInstances", byID);
  XmlDocument gone = waitFor(ctx, ec2, instanceTerminatedWaiter(), byID, 10min);
  EXPECT_EQ(xmlText(gone.root(), instanceTerminatedWaiter().path), "terminated");
  ec2.call(ctx, "DeleteSecurityGroup", {{"GroupId", groupID}});
  ec2.call(ctx, "DeleteKeyPair", {{"KeyName", "vorn-1a2b3c4d"}});

  XmlDocument managedList =
      ec2.call(ctx, "DescribeInstances",
               {{"Filters",
                 {{{"Name", "tag:ManagedBy"}, {"Values", {"vorn", "quillbox"}}},
                  {{"Name", "instance-state-name"},
                   {"Values", {"pending", "running", "stopping", "stopped", "shutting-down"}}}}}});
  EXPECT_TRUE(xmlSelect(managedList.root(), "reservationSet/item/instancesSet/item").empty());
}

TEST(FakeCloud, TemporaryCredentialsFromStsAndTheSsoPortalSign) {
  FakeCloud fake;
  fake.admin("config", {{"sso",
                         {{{"access_token", "sso-access-token"},
                           {"account_id", "123456789012"},
                           {"role_name", "PowerUser"}}}}});
  Context ctx;
  Credentials role = assumeRole(ctx, *fake.http, fake.url, "us-east-1", fakeKeys,
                                "arn:aws:iam::123456789012:role/deploy", "vorn", "", 900);
  EXPECT_FALSE(role.sessionToken.empty());
  ASSERT_TRUE(role.expiration);
  Credentials sso = getRoleCredentials(ctx, *fake.http, fake.url, "sso-access-token",
                                       "123456789012", "PowerUser");
  EXPECT_FALSE(sso.sessionToken.empty());
  for (const Credentials& creds : {role, sso}) {
    Ec2Client ec2(fake.config(creds));
    EXPECT_NO_THROW(ec2.call(ctx, "DescribeAvailabilityZones"));
  }
  EXPECT_EQ(faultCode([&] {
              getRoleCredentials(ctx, *fake.http, fake.url, "stale-token", "123456789012",
                                 "PowerUser");
            }),
            "UnauthorizedException");
}

TEST(FakeCloud, RetriesThrottlingAndCorrectsClockSkew) {
  FakeCloud fake;
  Ec2Client ec2(fake.config());
  Context ctx;
  fake.admin("faults", {{"operation", "DescribeVpcs"},
                        {"nth", 1},
                        {"times", 2},
                        {"action", "error"},
                        {"code", "RequestLimitExceeded"},
                        {"status", 503}});
  EXPECT_NO_THROW(ec2.call(ctx, "DescribeVpcs"));
  EXPECT_EQ(fake.sleeps.size(), 2u);

  // The fake's clock runs 20 minutes ahead: the first signature is too old,
  // the answer's Date tells by how much, and the retry signs with it.
  fake.admin("config", {{"clock_skew_seconds", 1200}});
  Ec2Client fresh(fake.config());
  EXPECT_NO_THROW(fresh.call(ctx, "DescribeAvailabilityZones"));
  EXPECT_EQ(fake.sleeps.size(), 3u);
}

}  // namespace
}  // namespace vorn::aws
