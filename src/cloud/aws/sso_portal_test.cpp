#include "cloud/aws/sso_portal.h"

#include <gtest/gtest.h>

#include <map>

#include "cloud/aws/testdata/botocore.h"
#include "cloud/aws/testdata/scripted_transport.h"
#include "cloud/aws/url.h"

namespace vorn::aws {
namespace {

Credentials fetch(testing::ScriptedTransport& http) {
  return getRoleCredentials(Context(), http, "https://portal.sso.eu-west-1.amazonaws.com",
                            "cached/token+value", "123456789012", "Power User");
}

TEST(SsoPortal, FetchesRoleCredentialsAsBotocoreAsksForThem) {
  testing::ScriptedTransport http;
  http.answer(200, R"({"roleCredentials":{"accessKeyId":"ASIASSO","secretAccessKey":"sso/secret",
                       "sessionToken":"sso-token","expiration":1772359200123}})");
  Credentials creds = fetch(http);
  EXPECT_EQ(creds.accessKeyID, "ASIASSO");
  EXPECT_EQ(creds.secretAccessKey, "sso/secret");
  EXPECT_EQ(creds.sessionToken, "sso-token");
  ASSERT_TRUE(creds.expiration);
  EXPECT_EQ(*creds.expiration, *parseISO8601("2026-03-01T10:00:00.123Z"));

  auto reference = testing::runBotocore("botocore_serialize.py",
                                        {{{"service", "sso"},
                                          {"operation", "GetRoleCredentials"},
                                          {"params",
                                           {{"roleName", "Power User"},
                                            {"accountId", "123456789012"},
                                            {"accessToken", "cached/token+value"}}}}})[0];
  const HttpRequest& sent = http.requests.at(0);
  EXPECT_EQ(sent.method, "GET");
  Url url = parseUrl(sent.url);
  EXPECT_EQ(url.host, "portal.sso.eu-west-1.amazonaws.com");
  EXPECT_EQ(url.path, reference["url_path"]);
  // Same parameters, whatever their order.
  std::map<std::string, std::string> ours, theirs;
  for (const auto& [key, value] : reference["query"].items()) theirs[key] = value;
  std::string_view query = url.query;
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    auto eq = pair.find('=');
    ours[uriDecode(pair.substr(0, eq))] = uriDecode(pair.substr(eq + 1));
    query = amp == std::string_view::npos ? "" : query.substr(amp + 1);
  }
  EXPECT_EQ(ours, theirs);
  EXPECT_EQ(headerValue(sent.headers, "x-amz-sso_bearer_token"),
            reference["headers"]["x-amz-sso_bearer_token"]);
  EXPECT_EQ(headerValue(sent.headers, "authorization"), "");
}

TEST(SsoPortal, Refusals) {
  testing::ScriptedTransport http;
  http.answer(401, R"({"message":"Session token not found or invalid"})",
              {{"X-Amzn-ErrorType", "UnauthorizedException:http://internal.amazon.com/"},
               {"x-amzn-RequestId", "sso-req"}});
  http.answer(403,
              R"({"__type":"com.amazonaws.switchboard#ForbiddenException","Message":"No access"})");
  http.answer(200, R"({"roleCredentials":{}})");
  std::vector<std::string> messages;
  for (int i = 0; i < 3; ++i) {
    try {
      fetch(http);
    } catch (const Error& e) {
      messages.push_back(e.message());
    }
  }
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "operation error SSO: GetRoleCredentials, https response error StatusCode: 401, "
                "RequestID: sso-req, UnauthorizedException: Session token not found or invalid",
                "operation error SSO: GetRoleCredentials, https response error StatusCode: 403, "
                "RequestID: , api error ForbiddenException: No access",
                "operation error SSO: GetRoleCredentials, https response error StatusCode: 200, "
                "RequestID: , deserialization failed, failed to decode response body, the "
                "answer's roleCredentials lack a key"}));
}

}  // namespace
}  // namespace vorn::aws
