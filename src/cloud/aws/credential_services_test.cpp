// The credential chain over the network: real STS and IAM Identity Center
// portal calls against the fake cloud, which checks every signature.
#include "cloud/aws/credential_services.h"

#include <nlohmann/json.hpp>

#include "cloud/aws/config_test_fixture.h"
#include "cloud/aws/curl_http.h"
#include "support/fake_cloud.h"

namespace vorn::aws::testing {
namespace {

// Each test gets its own fake server and HTTP client, so the call log holds only that test's calls
// and can be checked with exact counts.
class FakeCloudCredentials : public ConfigTest {
 protected:
  // The settings file is written first because its path is a command-line argument of the server.
  // The endpoint variable comes after the start, since the URL is known only then.
  void SetUp() override {
    std::string settings = home.write("fake.json", R"({
      "regions": ["eu-west-1"],
      "sso": [{"access_token": "valid-token", "account_id": "123456789012",
               "role_name": "Developer"}]})");
    fake_ = std::make_unique<vorn::testing::FakeCloudServer>(
        std::vector<std::string>{"--config", settings});
    url_ = fake_->url();
    env["AWS_ENDPOINT_URL"] = url_;
    credentials(
        "[base]\n"
        "aws_access_key_id = AKIAFAKECLOUD0000001\n"
        "aws_secret_access_key = fakecloud/secret/key/for/tests/only/000000\n");
  }

  // Loads the config anew on each call, so it sees the files the test has written by then. Errors
  // from loading and from fetching both reach the caller.
  Credentials fetchOverNetwork(const LoadOptions& options) {
    return loadAWSConfig(options, env, networkCredentialServices(http_)).credentials(Context());
  }

  nlohmann::json admin(const std::string& path) {
    HttpResponse response = http_->send(Context(), {"GET", url_ + "/__admin/" + path, {}, ""});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return one.
    EXPECT_EQ(response.status, 200) << response.body;
    return nlohmann::json::parse(response.body);
  }

  // The ARN the fake issued `accessKeyID` for.
  std::string issuedARN(const std::string& accessKeyID) {
    nlohmann::json state = admin("state");
    for (const auto& credential : state["issued_credentials"]) {
      if (credential["access_key"] == accessKeyID) return credential["arn"];
    }
    // This text is no ARN, so the caller's comparison or prefix check fails and shows why.
    return "(not issued)";
  }

 private:
  std::unique_ptr<vorn::testing::FakeCloudServer> fake_;
  std::shared_ptr<HttpClient> http_ = std::make_shared<CurlHttpClient>();
  std::string url_;
};

// The chain is worked from its far end: the keys of base sign the call for middle, and the
// credentials from that call sign the one for top. The log therefore holds middle at index 0 and
// top at index 1.
TEST_F(FakeCloudCredentials, RoleChainSignsEachStepWithThePreviousCredentials) {
  config(
      "[profile top]\n"
      "role_arn = arn:aws:iam::123456789012:role/top\n"
      "source_profile = middle\n"
      "[profile middle]\n"
      "role_arn = arn:aws:iam::123456789012:role/middle\n"
      "source_profile = base\n"
      "role_session_name = mid\n"
      "external_id = ext-42\n"
      "duration_seconds = 900\n");
  Credentials got = fetchOverNetwork({"eu-west-1", "top", std::nullopt});
  EXPECT_FALSE(got.sessionToken.empty());
  ASSERT_TRUE(got.expiration.has_value());
  // Profile top sets no role_session_name, so only the generated prefix can be checked; middle
  // sets one and is compared in full below.
  EXPECT_TRUE(
      issuedARN(got.accessKeyID).starts_with("arn:aws:sts::123456789012:assumed-role/top/vorn-"));

  nlohmann::json calls = admin("calls?operation=AssumeRole");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["status"], 200);
  EXPECT_EQ(calls[0]["access_key"], "AKIAFAKECLOUD0000001");
  EXPECT_EQ(calls[0]["region"], "eu-west-1");
  EXPECT_EQ(calls[0]["params"]["RoleArn"], "arn:aws:iam::123456789012:role/middle");
  EXPECT_EQ(calls[0]["params"]["RoleSessionName"], "mid");
  EXPECT_EQ(calls[0]["params"]["ExternalId"], "ext-42");
  EXPECT_EQ(calls[0]["params"]["DurationSeconds"], 900);
  EXPECT_EQ(calls[1]["status"], 200);
  // This proves the link between the steps: the key that signed the second call must be one issued
  // for middle, not the long-term key of base.
  std::string middleKey = calls[1]["access_key"];
  EXPECT_EQ(issuedARN(middleKey), "arn:aws:sts::123456789012:assumed-role/middle/mid");
}

// The malformed ARN is turned down by the service, and that refusal must reach the caller with the
// profile named in front, the fault code intact and no secret in the text.
TEST_F(FakeCloudCredentials, RefusedRoleNamesTheProfileAndKeepsTheServiceCode) {
  config(
      "[profile r]\n"
      "role_arn = not-an-arn\n"
      "source_profile = base\n");
  try {
    fetchOverNetwork({"eu-west-1", "r", std::nullopt});
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_TRUE(e.message().starts_with("assume role not-an-arn for profile \"r\": "))
        << e.message();
    ASSERT_NE(e.serviceFault(), nullptr) << e.message();
    EXPECT_EQ(e.serviceFault()->code, "ValidationError");
    EXPECT_EQ(e.message().find("fakecloud/secret"), std::string::npos);
  }
}

// The portal exchanges the cached token for Developer's keys, and those keys, not the token, sign
// the AssumeRole call for admin.
TEST_F(FakeCloudCredentials, SSOCredentialsSignTheRoleTheyAreSourceOf) {
  config(
      "[profile dev]\n"
      "sso_session = corp\n"
      "sso_account_id = 123456789012\n"
      "sso_role_name = Developer\n"
      "[sso-session corp]\n"
      "sso_start_url = https://corp.awsapps.com/start\n"
      "sso_region = eu-west-1\n"
      "[profile admin]\n"
      "role_arn = arn:aws:iam::123456789012:role/admin\n"
      "source_profile = dev\n");
  // The token is cached under the session name because dev refers to an sso_session.
  cacheSSOToken("corp", "valid-token", "2099-01-01T00:00:00Z");
  Credentials got = fetchOverNetwork({"eu-west-1", "admin", std::nullopt});
  EXPECT_TRUE(
      issuedARN(got.accessKeyID).starts_with("arn:aws:sts::123456789012:assumed-role/admin/"));
  nlohmann::json portal = admin("calls?operation=GetRoleCredentials");
  ASSERT_EQ(portal.size(), 1u);
  EXPECT_EQ(portal[0]["params"]["roleName"], "Developer");
  nlohmann::json roles = admin("calls?operation=AssumeRole");
  ASSERT_EQ(roles.size(), 1u);
  EXPECT_EQ(issuedARN(roles[0]["access_key"]),
            "arn:aws:sts::123456789012:assumed-role/AWSReservedSSO_Developer_fakecloud/sso-user");
}

TEST_F(FakeCloudCredentials, RevokedSSOTokenIsReported) {
  config(
      "[profile dev]\n"
      "sso_start_url = https://legacy.awsapps.com/start\n"
      "sso_region = eu-west-1\n"
      "sso_account_id = 123456789012\n"
      "sso_role_name = Developer\n");
  // With no sso_session, the token is cached under the start URL. Its expiry is far ahead, so the
  // refusal has to come from the portal.
  cacheSSOToken("https://legacy.awsapps.com/start", "revoked-token", "2099-01-01T00:00:00Z");
  try {
    fetchOverNetwork({"eu-west-1", "dev", std::nullopt});
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_TRUE(
        e.message().starts_with("get IAM Identity Center credentials for profile \"dev\": "))
        << e.message();
    ASSERT_NE(e.serviceFault(), nullptr) << e.message();
    EXPECT_EQ(e.serviceFault()->code, "UnauthorizedException");
    EXPECT_EQ(e.message().find("revoked-token"), std::string::npos);
  }
}

}  // namespace
}  // namespace vorn::aws::testing
