#include "cloud/aws/ssm_client.h"

#include <gtest/gtest.h>

#include "cloud/aws/testdata/botocore.h"
#include "cloud/aws/testdata/scripted_transport.h"

namespace vorn::aws {
namespace {

using testing::exampleKeys;
using testing::scriptedConfig;

TEST(SsmClient, GetParameterAsBotocoreSendsIt) {
  auto transport = std::make_shared<testing::ScriptedTransport>();
  const std::string name =
      "/aws/service/canonical/ubuntu/server/24.04/stable/current/arm64/hvm/ebs-gp3/ami-id";
  transport->answer(200, R"({"Parameter":{"ARN":"arn:aws:ssm:ap-northeast-2::parameter)" + name +
                             R"(","DataType":"aws:ec2:image","LastModifiedDate":1.7E9,"Name":")" +
                             name + R"(","Type":"String","Value":"ami-0c1d2e3f","Version":42}})");
  SsmClient ssm(scriptedConfig(transport, "https://ssm.ap-northeast-2.amazonaws.com"));
  SsmParameter parameter = ssm.getParameter(Context(), name);
  EXPECT_EQ(parameter.value, "ami-0c1d2e3f");
  EXPECT_EQ(parameter.name, name);
  EXPECT_EQ(parameter.type, "String");
  EXPECT_EQ(parameter.version, 42);
  EXPECT_EQ(parameter.dataType, "aws:ec2:image");

  auto reference = testing::runBotocore(
      "botocore_serialize.py",
      {{{"service", "ssm"}, {"operation", "GetParameter"}, {"params", {{"Name", name}}}}})[0];
  const HttpRequest& sent = transport->requests.at(0);
  EXPECT_EQ(nlohmann::json::parse(sent.body),
            nlohmann::json::parse(reference["body"].get<std::string>()));
  EXPECT_EQ(headerValue(sent.headers, "x-amz-target"), reference["headers"]["X-Amz-Target"]);
  EXPECT_EQ(headerValue(sent.headers, "content-type"), reference["headers"]["Content-Type"]);
  EXPECT_EQ(headerValue(sent.headers, "authorization"),
            testing::botocoreAuthorization(sent, "ap-northeast-2", "ssm", exampleKeys));
}

TEST(SsmClient, Refusals) {
  auto transport = std::make_shared<testing::ScriptedTransport>();
  transport->answer(400, R"({"__type":"ParameterNotFound"})", {{"x-amzn-RequestId", "r-1"}});
  transport->answer(
      400,
      R"({"__type":"com.amazon.coral.service#AccessDeniedException","Message":"User: x is not authorized to perform: ssm:GetParameter"})",
      {{"x-amzn-RequestId", "r-2"}});
  SsmClient ssm(scriptedConfig(transport, "https://ssm.ap-northeast-2.amazonaws.com"));
  std::vector<std::string> messages;
  for (int i = 0; i < 2; ++i) {
    try {
      ssm.getParameter(Context(), "/missing");
    } catch (const Error& e) {
      messages.push_back(e.message());
      EXPECT_EQ(e.serviceFault()->httpStatus, 400);
    }
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "operation error SSM: GetParameter, https response error StatusCode: "
                          "400, RequestID: r-1, ParameterNotFound: ParameterNotFound",
                          "operation error SSM: GetParameter, https response error StatusCode: "
                          "400, RequestID: r-2, api error AccessDeniedException: User: x is not "
                          "authorized to perform: ssm:GetParameter"}));
}

}  // namespace
}  // namespace vorn::aws
