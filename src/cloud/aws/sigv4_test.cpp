#include "cloud/aws/sigv4.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/run_tool.h"

namespace vorn::aws {
namespace {

const char* const exampleToken =
    "AQoDYXdzEPT//////////"
    "wEXAMPLEtc764bNrC9SAPBSM22wDOk4x4HIZ8j4FZTwdQWLWsKWHGBuFqwAeMicRXmxfpSPfIeoIYRqTflfKD8YUuwthAx"
    "7m"
    "SEI/qkPpKPi/"
    "kMcGdQrmGdeehM4IC1NtBmUpp2wUE8phUZampKsburEDy0KPkyQDYwT7WZ0wq5VSXDvp75YU9HFvlRd8Tx6q"
    "6fE8YQcHNVXAkiY9q6d+xo0rKwT38xVqr7ZD0u0iPPkUL64lIZbqBAz+"
    "scqKmlzm8FDrypNC9Yjc8fPOLn9FX9KSYvKTr4r"
    "vx3iSIlTJabIQwj2ICCR/oLxBA==";

// 2015-08-30T12:36:00Z, the time of the AWS signing test suite.
WallTime suiteTime() {
  using namespace std::chrono;
  return sys_days(year(2015) / 8 / 30) + hours(12) + minutes(36);
}

SigningParams suiteParams(std::string service = "service", std::string token = "") {
  return {{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::move(token), {}},
          "us-east-1",
          std::move(service),
          suiteTime()};
}

struct SuiteCase {
  std::string name;
  HttpRequest request;
  SigningParams params;
  std::string signature;
};

// Cases of the AWS SigV4 test suite, plus the EC2 and SSM requests of our
// own notes; the signatures are the suite's published ones.
std::vector<SuiteCase> suiteCases() {
  const std::string form = "application/x-www-form-urlencoded";
  const std::string ec2Body = "Action=DescribeRegions&Version=2016-11-15";
  const Headers ec2Headers = {{"Content-Type", form + "; charset=utf-8"}};
  return {
      {"get-vanilla",
       {"GET", "https://example.amazonaws.com/", {}, ""},
       suiteParams(),
       "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {"get-vanilla-query-order-key-case",
       {"GET", "https://example.amazonaws.com/?Param2=value2&Param1=value1", {}, ""},
       suiteParams(),
       "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
      {"get-header-value-trim",
       {"GET",
        "https://example.amazonaws.com/",
        {{"My-Header1", " value1"}, {"My-Header2", " \"a   b   c\""}},
        ""},
       suiteParams(),
       "acc3ed3afb60bb290fc8d2dd0098b9911fcaa05412b367055dee359757a9c736"},
      {"post-x-www-form-urlencoded",
       {"POST", "https://example.amazonaws.com/", {{"Content-Type", form}}, "Param1=value1"},
       suiteParams(),
       "ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a"},
      {"post-x-www-form-urlencoded-parameters",
       {"POST",
        "https://example.amazonaws.com/",
        {{"Content-Type", form + "; charset=utf8"}},
        "Param1=value1"},
       suiteParams(),
       "1a72ec8f64bd914b0e42e42607c7fbce7fb2c7465f63e3092b3b0d39fa77a6fe"},
      {"post-sts-header-before",
       {"POST", "https://example.amazonaws.com/", {}, ""},
       suiteParams("service", exampleToken),
       "85d96828115b5dc0cfc3bd16ad9e210dd772bbebba041836c64533a82be05ead"},
      {"ec2-describe-regions",
       {"POST", "https://ec2.us-east-1.amazonaws.com/", ec2Headers, ec2Body},
       suiteParams("ec2"),
       "0961b80cfe2d492b65901a9220582465d0ed2094d2964a79fe0e9fdd612541ab"},
      {"ec2-describe-regions-token",
       {"POST", "https://ec2.us-east-1.amazonaws.com/", ec2Headers, ec2Body},
       suiteParams("ec2", "TOKEN123"),
       "6d9dc2c641e1d4c7a6a8179821ca82bc39acbd20ad1a63bb48ca0a3201857bc2"},
      {"ssm-get-parameter",
       {"POST",
        "https://ssm.us-east-1.amazonaws.com/",
        {{"Content-Type", "application/x-amz-json-1.1"},
         {"X-Amz-Target", "AmazonSSM.GetParameter"}},
        R"({"Name":"/aws/service/ami-amazon-linux-latest/al2023-ami-kernel-default-x86_64"})"},
       suiteParams("ssm"),
       "4494af569fb129709106d831a123048ec7ab6ca376abfadbfab83e605be76657"},
  };
}

TEST(SigV4, MatchesTheSigningTestSuite) {
  for (const auto& c : suiteCases()) {
    EXPECT_EQ(sign(c.request, c.params).signature, c.signature) << c.name;
  }
}

TEST(SigV4, StagesOfTheFormPostCase) {
  HttpRequest request{"POST",
                      "https://example.amazonaws.com/",
                      {{"Content-Type", "application/x-www-form-urlencoded"}},
                      "Param1=value1"};
  SigningState state = sign(request, suiteParams());
  EXPECT_EQ(state.canonicalRequest,
            "POST\n/\n\n"
            "content-type:application/x-www-form-urlencoded\n"
            "host:example.amazonaws.com\n"
            "x-amz-date:20150830T123600Z\n\n"
            "content-type;host;x-amz-date\n"
            "9095672bbd1f56dfc5b65f3e153adc8731a4a654192329106275f4c7b24d0b6e");
  EXPECT_EQ(state.stringToSign,
            "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
            "42a5e5bb34198acb3e84da4f085bb7927f2bc277ca766e6d19c73c2154021281");
  EXPECT_EQ(authorizationHeader(state),
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, "
            "SignedHeaders=content-type;host;x-amz-date, "
            "Signature=ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a");
}

TEST(SigV4, SignRequestAddsTheHeadersItSigned) {
  HttpRequest request{"POST", "http://127.0.0.1:8080/", {{"User-Agent", "vorn"}}, "x"};
  signRequest(request, suiteParams("ec2", "TOKEN123"));
  EXPECT_EQ(headerValue(request.headers, "host"), "127.0.0.1:8080");
  EXPECT_EQ(headerValue(request.headers, "x-amz-date"), "20150830T123600Z");
  EXPECT_EQ(headerValue(request.headers, "x-amz-security-token"), "TOKEN123");
  EXPECT_NE(headerValue(request.headers, "authorization")
                .find("SignedHeaders=host;x-amz-date;x-amz-security-token,"),
            std::string::npos);
}

// Botocore's signer is the reference: same request, keys and time, same
// Authorization header, with and without a session token.
TEST(SigV4, AgreesWithBotocore) {
  struct Case {
    HttpRequest request;
    std::string service;
    std::string token;
  };
  std::vector<Case> cases = {
      {{"POST",
        "https://ec2.eu-west-1.amazonaws.com/",
        {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}},
        "Action=DescribeVpcs&Filter.1.Name=is-default&Filter.1.Value.1=true&Version=2016-11-15"},
       "ec2",
       ""},
      {{"POST",
        "https://ec2.eu-west-1.amazonaws.com/",
        {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}},
        "Action=RunInstances&UserData=H4sI%2Babc%3D&Version=2016-11-15"},
       "ec2",
       "FQoGZXIvYXdzEXAMPLE//token+with/slashes="},
      {{"POST",
        "http://127.0.0.1:4566/",
        {{"Content-Type", "application/x-amz-json-1.1"},
         {"X-Amz-Target", "AmazonSSM.GetParameter"},
         {"User-Agent", "vorn/0.1"}},
        R"({"Name":"/aws/service/canonical/ubuntu/server/24.04/stable/current/arm64/hvm/ebs-gp3/ami-id"})"},
       "ssm",
       "TOKEN"},
      {{"GET",
        "https://portal.sso.us-east-1.amazonaws.com/federation/"
        "credentials?role_name=Admin%20Role&account_id=123456789012",
        {{"X-Multi", "a"}, {"x-multi", "b   c"}},
        ""},
       "awsssoportal",
       ""},
  };
  nlohmann::json inputs = nlohmann::json::array();
  std::vector<SigningState> ours;
  for (const auto& c : cases) {
    SigningParams params{
        {"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", c.token, {}},
        "eu-west-1",
        c.service,
        suiteTime() + std::chrono::hours(24 * 4000) + std::chrono::seconds(7)};
    ours.push_back(sign(c.request, params));
    inputs.push_back({{"method", c.request.method},
                      {"url", c.request.url},
                      {"headers", c.request.headers},
                      {"body", c.request.body},
                      {"region", params.region},
                      {"service", params.service},
                      {"access_key", params.credentials.accessKeyID},
                      {"secret_key", params.credentials.secretAccessKey},
                      {"token", c.token},
                      {"amz_date", ours.back().amzDate}});
  }
  auto result = vorn::testing::runTool(
      "python3 " VORN_SOURCE_DIR "/src/cloud/aws/testdata/botocore_sign.py", inputs.dump());
  ASSERT_EQ(result.status, 0) << result.output;
  auto theirs = nlohmann::json::parse(result.output);
  ASSERT_EQ(theirs.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ours[i].canonicalRequest, theirs[i]["canonical_request"]) << cases[i].request.url;
    EXPECT_EQ(authorizationHeader(ours[i]), theirs[i]["authorization"]) << cases[i].request.url;
  }
}

}  // namespace
}  // namespace vorn::aws
