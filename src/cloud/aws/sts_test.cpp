#include "cloud/aws/sts.h"

#include <gtest/gtest.h>

#include "cloud/aws/testdata/botocore.h"
#include "cloud/aws/testdata/scripted_transport.h"

namespace vorn::aws {
namespace {

const Credentials source{"AKIASOURCE", "source/secret+key", "source-session-token", {}};

const char* const assumed =
    R"(<AssumeRoleResponse xmlns="https://sts.amazonaws.com/doc/2011-06-15/">
  <AssumeRoleResult>
    <AssumedRoleUser>
      <AssumedRoleId>AROA3XFRBF535PLBIFPI4:vorn-session</AssumedRoleId>
      <Arn>arn:aws:sts::123456789012:assumed-role/deploy/vorn-session</Arn>
    </AssumedRoleUser>
    <Credentials>
      <AccessKeyId>ASIAROLE</AccessKeyId>
      <SecretAccessKey>role/secret</SecretAccessKey>
      <SessionToken>role-token</SessionToken>
      <Expiration>2026-03-01T10:00:00.123Z</Expiration>
    </Credentials>
  </AssumeRoleResult>
  <ResponseMetadata><RequestId>c6104cbe-af31-11e0-8154-cbc7ccf896c7</RequestId></ResponseMetadata>
</AssumeRoleResponse>)";

std::string stsError(const std::string& code, const std::string& message) {
  return "<ErrorResponse xmlns=\"https://sts.amazonaws.com/doc/2011-06-15/\"><Error><Type>Sender</"
         "Type><Code>" +
         code + "</Code><Message>" + message +
         "</Message></Error><RequestId>req-1</RequestId></ErrorResponse>";
}

Credentials assume(testing::ScriptedTransport& http, const std::string& externalID = "",
                   int duration = 0) {
  return assumeRole(Context(), http, "https://sts.eu-west-1.amazonaws.com", "eu-west-1", source,
                    "arn:aws:iam::123456789012:role/deploy", "vorn-session", externalID, duration);
}

TEST(StsAssumeRole, ReturnsTheRoleCredentials) {
  testing::ScriptedTransport http;
  http.answer(200, assumed);
  Credentials creds = assume(http);
  EXPECT_EQ(creds.accessKeyID, "ASIAROLE");
  EXPECT_EQ(creds.secretAccessKey, "role/secret");
  EXPECT_EQ(creds.sessionToken, "role-token");
  ASSERT_TRUE(creds.expiration);
  EXPECT_EQ(*creds.expiration, *parseISO8601("2026-03-01T10:00:00.123Z"));
}

TEST(StsAssumeRole, SendsWhatBotocoreSends) {
  testing::ScriptedTransport http;
  http.answer(200, assumed);
  http.answer(200, assumed);
  assume(http);
  assume(http, "ext-id", 900);

  nlohmann::json params = {{"RoleArn", "arn:aws:iam::123456789012:role/deploy"},
                           {"RoleSessionName", "vorn-session"}};
  nlohmann::json full = params;
  full["ExternalId"] = "ext-id";
  full["DurationSeconds"] = 900;
  auto reference =
      testing::runBotocore("botocore_serialize.py",
                           {{{"service", "sts"}, {"operation", "AssumeRole"}, {"params", params}},
                            {{"service", "sts"}, {"operation", "AssumeRole"}, {"params", full}}});
  ASSERT_EQ(http.requests.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const HttpRequest& sent = http.requests[i];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.url, "https://sts.eu-west-1.amazonaws.com/");
    EXPECT_EQ(sent.body, reference[i]["body"]);
    EXPECT_EQ(headerValue(sent.headers, "x-amz-security-token"), "source-session-token");
    EXPECT_EQ(headerValue(sent.headers, "authorization"),
              testing::botocoreAuthorization(sent, "eu-west-1", "sts", source));
  }
}

TEST(StsAssumeRole, Refusals) {
  testing::ScriptedTransport http;
  http.answer(403, stsError("AccessDenied", "User: arn:aws:iam::1:user/x is not authorized"));
  http.answer(400, stsError("ExpiredTokenException",
                            "The security token included in the request is expired"));
  http.answer(200, "<AssumeRoleResponse><AssumeRoleResult/></AssumeRoleResponse>",
              {{"x-amzn-RequestId", "r-9"}});
  std::vector<std::string> messages;
  for (int i = 0; i < 3; ++i) {
    try {
      assume(http);
    } catch (const Error& e) {
      messages.push_back(e.message());
    }
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "operation error STS: AssumeRole, https response error StatusCode: 403, "
                          "RequestID: req-1, api error AccessDenied: User: "
                          "arn:aws:iam::1:user/x is not authorized",
                          "operation error STS: AssumeRole, https response error StatusCode: 400, "
                          "RequestID: req-1, ExpiredTokenException: The security token included "
                          "in the request is expired",
                          "operation error STS: AssumeRole, https response error StatusCode: 200, "
                          "RequestID: r-9, deserialization failed, failed to decode response "
                          "body, no Credentials in the answer"}));
}

}  // namespace
}  // namespace vorn::aws
