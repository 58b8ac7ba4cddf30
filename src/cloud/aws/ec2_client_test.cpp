/*
 * Tests the EC2 client against a scripted transport that hands out queued answers and records the
 * requests, so no network is involved. The tests check the form and signature of a request, the
 * dry-run flag, and the exact error texts for answers and parameters that do not fit the
 * operation.
 */
#include "cloud/aws/ec2_client.h"

#include <gtest/gtest.h>

#include "cloud/aws/query.h"
#include "cloud/aws/testdata/botocore.h"
#include "cloud/aws/testdata/scripted_transport.h"

namespace vorn::aws {
namespace {

using testing::exampleKeys;
using testing::scriptedConfig;

// Each list wraps its entries in item elements, which is why the paths in the tests contain "item"
// between the set and the field.
const char* const vpcs = R"(<?xml version="1.0" encoding="UTF-8"?>
<DescribeVpcsResponse xmlns="http://ec2.amazonaws.com/doc/2016-11-15/">
    <requestId>7a62c49f-347e-4fc4-9331-6e8eEXAMPLE</requestId>
    <vpcSet>
        <item>
            <vpcId>vpc-0a1b2c3d</vpcId>
            <isDefault>true</isDefault>
            <tagSet><item><key>Name</key><value>main</value></item></tagSet>
        </item>
    </vpcSet>
</DescribeVpcsResponse>)";

TEST(Ec2Client, SendsASignedFormAndReadsTheAnswer) {
  auto transport = std::make_shared<testing::ScriptedTransport>();
  transport->answer(200, vpcs);
  Ec2Client ec2(scriptedConfig(transport, "https://ec2.ap-northeast-2.amazonaws.com"));
  // The nested braces build an object whose Filters is a list of one object, and whose Values is
  // in turn a list of one string.
  nlohmann::json params = {{"Filters", {{{"Name", "is-default"}, {"Values", {"true"}}}}}};
  XmlDocument answer = ec2.call(Context(), "DescribeVpcs", params);
  EXPECT_EQ(xmlText(answer.root(), "vpcSet/item/vpcId"), "vpc-0a1b2c3d");
  EXPECT_EQ(xmlText(answer.root(), "vpcSet/item/tagSet/item/value"), "main");

  const HttpRequest& sent = transport->requests.at(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://ec2.ap-northeast-2.amazonaws.com/");
  // Compares with the encoder's own output, so this shows that the client sends that form
  // unchanged, not that the encoding itself is right.
  EXPECT_EQ(sent.body, formEncode(ec2QueryParams("DescribeVpcs", params)));
  EXPECT_EQ(headerValue(sent.headers, "content-type"),
            "application/x-www-form-urlencoded; charset=utf-8");
  // The expected value is computed from the recorded request, so it covers the headers and body as
  // they were really sent.
  EXPECT_EQ(headerValue(sent.headers, "authorization"),
            testing::botocoreAuthorization(sent, "ap-northeast-2", "ec2", exampleKeys));
}

// Covers both read prefixes, Describe and Get, and one action that changes something; only the
// last may carry DryRun.
TEST(Ec2Client, ADryRunClientSendsOnlyChangesDry) {
  auto transport = std::make_shared<testing::ScriptedTransport>();
  ClientConfig config = scriptedConfig(transport, "https://ec2.ap-northeast-2.amazonaws.com");
  config.dryRunChanges = true;
  Ec2Client ec2(config);
  struct Case {
    const char* action;
    nlohmann::json params;
    bool dry;
  };
  for (const Case& c : {Case{"DescribeVpcs", nlohmann::json::object(), false},
                        Case{"GetConsoleOutput", {{"InstanceId", "i-1"}}, false},
                        Case{"TerminateInstances", {{"InstanceIds", {"i-1"}}}, true}}) {
    // The same DescribeVpcs answer serves all three calls. Its root matches only the first action,
    // so the other two throw after their request has been recorded.
    transport->answer(200, vpcs);
    try {
      ec2.call(Context(), c.action, c.params);
    } catch (const Error&) {
      // Another operation's answer: only the request matters here.
    }
    // The answer's fate does not matter, as the newest recorded request belongs to this case.
    EXPECT_EQ(transport->requests.back().body.find("DryRun=true") != std::string::npos, c.dry)
        << c.action;
  }
}

// Both answers have status 200, so the failure must come from decoding: the first is well-formed
// but has the wrong root element, and the second is not XML at all.
TEST(Ec2Client, AnswersThatAreNotTheOperationsAreErrors) {
  auto transport = std::make_shared<testing::ScriptedTransport>();
  transport->answer(200, "<html><body>Sign in to the hotel Wi-Fi</body></html>");
  // Only this answer carries a request id, so the first message shows an empty RequestID and the
  // second shows r-2.
  transport->answer(200, "not xml", {{"x-amzn-RequestId", "r-2"}});
  Ec2Client ec2(scriptedConfig(transport, "https://ec2.ap-northeast-2.amazonaws.com"));
  std::vector<std::string> messages;
  for (int i = 0; i < 2; ++i) {
    try {
      ec2.call(Context(), "DescribeVpcs");
    } catch (const Error& e) {
      messages.push_back(e.message());
    }
  }
  // ASSERT, because the lines below index both messages; a call that did not throw would leave one
  // missing.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            "operation error EC2: DescribeVpcs, https response error StatusCode: 200, RequestID: , "
            "deserialization failed, failed to decode response body, unexpected <html> where "
            "<DescribeVpcsResponse> belongs");
  EXPECT_TRUE(
      messages[1].starts_with("operation error EC2: DescribeVpcs, https response error "
                              "StatusCode: 200, RequestID: r-2, deserialization failed, "
                              "failed to decode response body, XML syntax error"))
      << messages[1];

  try {
    // A plain string stands where the operation takes a list, which is caught while the form is
    // being built.
    ec2.call(Context(), "DescribeVpcs", {{"VpcIds", "vpc-1"}});
    ADD_FAILURE() << "a bad parameter was sent";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(),
              "operation error EC2: DescribeVpcs, serialization failed: EC2 DescribeVpcs: "
              "parameter VpcId must be a list");
  }
  // Still the two requests from the loop, which proves that the bad parameter was stopped before
  // sending.
  EXPECT_EQ(transport->requests.size(), 2u);
}

}  // namespace
}  // namespace vorn::aws
