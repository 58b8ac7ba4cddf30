#include "cloud/session.h"

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "cloud/cloud_test_fixture.h"

namespace vorn {
namespace {

using testing::callCount;
using testing::CloudTest;
using testing::thrown;

std::string writeTemp(const std::string& name, const std::string& text) {
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path) << text;
  return path;
}

class NewAWSTest : public CloudTest {
 protected:
  // The fake's endpoint and keys, and shared files with one profile.
  aws::Environment env() {
    aws::Environment env = fakeEnv();
    env["AWS_CONFIG_FILE"] = writeTemp("config", "[profile work]\nregion = eu-west-1\n");
    env["AWS_SHARED_CREDENTIALS_FILE"] =
        writeTemp("credentials",
                  "[work]\naws_access_key_id = AKIAWORKPROFILE00001\n"
                  "aws_secret_access_key = work/secret/000000000000000000000000000\n");
    return env;
  }
  AWS open(const std::string& region, const Auth& auth, const aws::Environment& env) {
    return newAWS(ctx, region, auth, env, testing::VirtualTime::timing(time));
  }
  // The access key the session signs with.
  std::string keyUsed(const AWS& session) {
    session.CheckAuth(ctx);
    return fake().calls("DescribeAvailabilityZones").back()["access_key"];
  }
};

TEST_F(NewAWSTest, NoRegionAnywhere) {
  Error e = thrown([&] { open("", Auth{}, env()); });
  EXPECT_EQ(e.message(),
            "no AWS region configured: pass --region, set AWS_REGION, or configure a profile");
}

TEST_F(NewAWSTest, RegionSources) {
  aws::Environment withRegion = env();
  withRegion["AWS_REGION"] = "us-east-1";
  EXPECT_EQ(open("", Auth{}, withRegion).Region, "us-east-1");
  EXPECT_EQ(open("ap-northeast-2", Auth{}, withRegion).Region, "ap-northeast-2");
  // The profile's region yields to the environment's, but fills in without it.
  EXPECT_EQ(open("", Auth{.Profile = "work"}, withRegion).Region, "us-east-1");
  EXPECT_EQ(open("", Auth{.Profile = "work"}, env()).Region, "eu-west-1");
}

// Wherever the name comes from, one that is no region's fails here, before
// it becomes an endpoint's host.
TEST_F(NewAWSTest, ANameThatIsNoRegionIsRefusedFromEverySource) {
  const std::string reason = "want a region name in lower case, such as eu-central-1";
  aws::Environment fromEnv = env();
  fromEnv["AWS_REGION"] = "EU-CENTRAL-1";
  aws::Environment fromProfile = env();
  fromProfile["AWS_CONFIG_FILE"] = writeTemp("config-bad", "[profile work]\nregion = eu-central\n");
  EXPECT_EQ(thrown([&] { open("eu-central", Auth{}, env()); }).message(),
            "invalid AWS region \"eu-central\": " + reason);
  EXPECT_EQ(thrown([&] { open("", Auth{}, fromEnv); }).message(),
            "invalid AWS region \"EU-CENTRAL-1\": " + reason);
  EXPECT_EQ(thrown([&] { open("", Auth{.Profile = "work"}, fromProfile); }).message(),
            "invalid AWS region \"eu-central\": " + reason);
}

TEST_F(NewAWSTest, TheProcessEnvironment) {
  const char* old = std::getenv("AWS_REGION");
  std::string saved = old ? old : "";
  setenv("AWS_REGION", "eu-west-1", 1);
  std::string region = NewAWS(ctx, "", Auth{}).Region;
  old ? setenv("AWS_REGION", saved.c_str(), 1) : unsetenv("AWS_REGION");
  EXPECT_EQ(region, "eu-west-1");
}

TEST_F(NewAWSTest, UnknownProfile) {
  Error e = thrown([&] { open("us-east-1", Auth{.Profile = "nope"}, env()); });
  EXPECT_EQ(e.message(), "load AWS config: failed to get shared config profile, nope");
}

TEST_F(NewAWSTest, CredentialChoice) {
  fake().admin("POST", "config",
               {{"credentials",
                 {{{"access_key", testing::fakeAccessKey}, {"secret_key", testing::fakeSecretKey}},
                  {{"access_key", "AKIAWORKPROFILE00001"},
                   {"secret_key", "work/secret/000000000000000000000000000"}},
                  {{"access_key", "AKIASTATICKEY0000001"}, {"secret_key", "static/secret"}}}}});
  auto check = [&](const Auth& auth, const std::string& key) {
    EXPECT_EQ(keyUsed(open("ap-northeast-2", auth, env())), key)
        << auth.Profile << "/" << auth.AccessKeyID;
  };
  check(Auth{}, testing::fakeAccessKey);
  // A profile named by the caller wins over keys in the environment.
  check(Auth{.Profile = "work"}, "AKIAWORKPROFILE00001");
  // Half a key pair is no key pair.
  check(Auth{.AccessKeyID = "AKIASTATICKEY0000001"}, testing::fakeAccessKey);
  check(Auth{.AccessKeyID = "AKIASTATICKEY0000001", .SecretAccessKey = "static/secret"},
        "AKIASTATICKEY0000001");
  // Fixed keys win over the profile's, whose region still applies.
  Auth both{
      .Profile = "work", .AccessKeyID = "AKIASTATICKEY0000001", .SecretAccessKey = "static/secret"};
  check(both, "AKIASTATICKEY0000001");
  EXPECT_EQ(open("", both, env()).Region, "eu-west-1");
  EXPECT_FALSE((Auth{.SecretAccessKey = "x", .SessionToken = "y"}.Static()));
}

TEST_F(CloudTest, CheckAuthPasses) {
  session().CheckAuth(ctx);
  EXPECT_EQ(callCount(fake(), "DescribeAvailabilityZones"), 1u);
  EXPECT_EQ(fake().calls("DescribeAvailabilityZones")[0]["params"], nlohmann::json::object());
}

TEST_F(CloudTest, CheckAuthExplainsTheCommonRefusals) {
  const std::string rejected = "AWS rejected these credentials: told by the fake";
  const std::string denied =
      "these credentials are valid but lack EC2 permissions: told by the fake";
  const std::string unreachable = "could not reach EC2 in ap-northeast-2: operation error EC2: ";
  struct Case {
    std::string code;
    int status;
    std::string want;  // the message, or its start when it wraps
    bool wraps;
  };
  const Case cases[] = {
      {"AuthFailure", 401, rejected, false},
      {"InvalidClientTokenId", 403, rejected, false},
      {"SignatureDoesNotMatch", 403, rejected, false},
      {"UnrecognizedClientException", 400, rejected, false},
      {"AccessDenied", 403, denied, false},
      {"AccessDeniedException", 400, denied, false},
      {"UnauthorizedOperation", 403, denied, false},
      {"OptInRequired", 401,
       "region ap-northeast-2 is not enabled for this AWS account; enable it in the console or "
       "pick another region",
       false},
      {"authfailure", 401, unreachable, true},
      {"Accessdenied", 403, unreachable, true},
      {"InvalidParameterValue", 400, unreachable, true},
      {"Throttling", 400, unreachable, true},
      {"InternalError", 500, unreachable, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    fake().admin("POST", "faults/clear", nlohmann::json::object());
    fake().fault("DescribeAvailabilityZones", {{"code", c.code},
                                               {"status", c.status},
                                               {"message", "told by the fake"},
                                               {"times", nullptr}});
    Error e = thrown([&] { session().CheckAuth(ctx); });
    if (c.wraps) {
      EXPECT_EQ(e.message().rfind(c.want, 0), 0u) << e.message();
      ASSERT_NE(e.serviceFault(), nullptr);
      EXPECT_EQ(e.serviceFault()->code, c.code);
    } else {
      EXPECT_EQ(e.message(), c.want);
      EXPECT_EQ(e.cause(), nullptr);
    }
  }
}

TEST_F(CloudTest, CheckAuthOnTheFakesOwnRefusals) {
  Error unknownKey =
      thrown([&] { session("ap-northeast-2", "AKIAUNKNOWN000000001", "x").CheckAuth(ctx); });
  EXPECT_EQ(unknownKey.message().rfind("AWS rejected these credentials: ", 0), 0u)
      << unknownKey.message();

  fake().admin(
      "POST", "config",
      {{"opt_in_required_regions", {"eu-west-1"}},
       {"credentials",
        {{{"access_key", "AKIAFAKECLOUD0000001"},
          {"secret_key", "fakecloud/secret/key/for/tests/only/000000"},
          {"deny", {"RunInstances"}}},
         {{"access_key", "AKIADENIED0000000001"}, {"secret_key", "denied"}, {"deny", "*"}}}}});
  Error optIn = thrown([&] { session("eu-west-1").CheckAuth(ctx); });
  EXPECT_EQ(optIn.message(),
            "region eu-west-1 is not enabled for this AWS account; enable it in the console or "
            "pick another region");
  Error denied =
      thrown([&] { session("ap-northeast-2", "AKIADENIED0000000001", "denied").CheckAuth(ctx); });
  EXPECT_EQ(denied.message().rfind("these credentials are valid but lack EC2 permissions: ", 0), 0u)
      << denied.message();
}

TEST_F(CloudTest, CheckAuthWhenTheServiceCannotBeReached) {
  // Throttling that lasts: the client's own retries, then the plain failure.
  fake().fault("DescribeAvailabilityZones",
               {{"code", "RequestLimitExceeded"}, {"status", 503}, {"times", nullptr}});
  Error throttled = thrown([&] { session().CheckAuth(ctx); });
  EXPECT_EQ(throttled.message().rfind("could not reach EC2 in ap-northeast-2: ", 0), 0u);
  EXPECT_EQ(callCount(fake(), "DescribeAvailabilityZones"), 3u);
  EXPECT_EQ(time->sleeps.size(), 2u);

  Context cancelled = ctx.withCancel();
  cancelled.cancel();
  Error e = thrown([&] { session().CheckAuth(cancelled); });
  EXPECT_EQ(e.message().rfind("could not reach EC2 in ap-northeast-2: ", 0), 0u);
  EXPECT_TRUE(e.is(ErrorKind::cancelled));
}

TEST_F(CloudTest, CheckAuthLeavesARefusedCredentialSourceUnclassified) {
  // The role's source keys are fine; STS refuses the role itself.
  fake().admin("POST", "config", {{"assumable_roles", nlohmann::json::array()}});
  aws::Environment env = fakeEnv();
  env["AWS_CONFIG_FILE"] = writeTemp("role-config",
                                     "[profile role]\n"
                                     "role_arn = arn:aws:iam::123456789012:role/deployer\n"
                                     "credential_source = Environment\n");
  AWS role = newAWS(ctx, "ap-northeast-2", Auth{.Profile = "role"}, env,
                    testing::VirtualTime::timing(time));
  Error e = thrown([&] { role.CheckAuth(ctx); });
  EXPECT_EQ(e.message().rfind("could not reach EC2 in ap-northeast-2: ", 0), 0u) << e.message();
  ASSERT_NE(e.serviceFault(), nullptr);
  EXPECT_EQ(e.serviceFault()->code, "AccessDenied");
  EXPECT_EQ(callCount(fake(), "DescribeAvailabilityZones"), 0u);
}

TEST_F(CloudTest, ThrottlingThatPassesIsNoFailure) {
  fake().fault("DescribeAvailabilityZones", {{"code", "RequestLimitExceeded"}, {"status", 503}});
  session().CheckAuth(ctx);
  EXPECT_EQ(callCount(fake(), "DescribeAvailabilityZones"), 2u);
}

TEST_F(CloudTest, AHangingServiceEndsWithTheDeadline) {
  fake().fault("DescribeAvailabilityZones", {{"action", "hang"}});
  Context limited = ctx.withTimeout(std::chrono::milliseconds(300));
  Error e = thrown([&] { session().CheckAuth(limited); });
  fake().admin("POST", "release", nlohmann::json::object());
  EXPECT_EQ(e.message().rfind("could not reach EC2 in ap-northeast-2: ", 0), 0u) << e.message();
  EXPECT_TRUE(e.is(ErrorKind::deadlineExceeded));
}

TEST(RegionNames, EachOnceSortedAndNeverNone) {
  auto answer = [](const std::string& names) {
    std::string items;
    for (char name : names) {
      items += fmt::format("<item><regionName>r-{}</regionName></item>", name);
    }
    return aws::XmlDocument::parse("<DescribeRegionsResponse><regionInfo>" + items +
                                   "</regionInfo></DescribeRegionsResponse>");
  };
  EXPECT_EQ(regionNames(answer("bab")), (std::vector<std::string>{"r-a", "r-b"}));
  for (const char* none : {"<DescribeRegionsResponse/>",
                           "<DescribeRegionsResponse><regionInfo><item/></regionInfo>"
                           "</DescribeRegionsResponse>"}) {
    EXPECT_EQ(thrown([&] { regionNames(aws::XmlDocument::parse(none)); }).message(),
              "describe regions: the answer names no region");
  }
}

}  // namespace
}  // namespace vorn
