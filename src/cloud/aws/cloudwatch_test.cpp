#include "cloud/aws/cloudwatch.h"

#include <gtest/gtest.h>

#include "cloud/aws/testdata/botocore.h"
#include "cloud/aws/testdata/scripted_transport.h"

namespace vorn::aws {
namespace {

const char* const twoDays =
    R"(<GetMetricStatisticsResponse xmlns="http://monitoring.amazonaws.com/doc/2010-08-01/">
  <GetMetricStatisticsResult>
    <Datapoints>
      <member><Timestamp>2026-03-02T00:00:00Z</Timestamp><Sum>1.5E9</Sum><Unit>Bytes</Unit></member>
      <member><Timestamp>2026-03-01T00:00:00Z</Timestamp><Sum>2048.0</Sum><Unit>Bytes</Unit></member>
    </Datapoints>
    <Label>NetworkOut</Label>
  </GetMetricStatisticsResult>
  <ResponseMetadata><RequestId>r-1</RequestId></ResponseMetadata>
</GetMetricStatisticsResponse>)";

MetricQuery networkOut() {
  return {.metricNamespace = "AWS/EC2",
          .metricName = "NetworkOut",
          .dimensions = {{"InstanceId", "i-0abc"}},
          .start = std::chrono::sys_days(std::chrono::year(2026) / 3 / 1),
          .end = std::chrono::sys_days(std::chrono::year(2026) / 3 / 16) + std::chrono::hours(9) +
                 std::chrono::milliseconds(250)};
}

TEST(CloudWatchGetMetricStatistics, SendsWhatBotocoreSendsAndReadsTheDatapoints) {
  auto http = std::make_shared<testing::ScriptedTransport>();
  http->answer(200, twoDays);
  ServiceClient client = cloudWatchClient(
      testing::scriptedConfig(http, "https://monitoring.eu-west-1.amazonaws.com", "eu-west-1"));
  std::vector<MetricDatapoint> points = getMetricStatistics(Context(), client, networkOut());

  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].timestamp, *parseISO8601("2026-03-02T00:00:00Z"));
  EXPECT_EQ(points[0].value, "1.5E9");
  EXPECT_EQ(points[1].value, "2048.0");

  // The end's fraction of a second is dropped, as a whole-second period wants.
  nlohmann::json params = {{"Namespace", "AWS/EC2"},
                           {"MetricName", "NetworkOut"},
                           {"Dimensions", {{{"Name", "InstanceId"}, {"Value", "i-0abc"}}}},
                           {"StartTime", "2026-03-01T00:00:00Z"},
                           {"EndTime", "2026-03-16T09:00:00Z"},
                           {"Period", 86400},
                           {"Statistics", {"Sum"}}};
  auto reference =
      testing::runBotocore("botocore_serialize.py", {{{"service", "cloudwatch"},
                                                      {"operation", "GetMetricStatistics"},
                                                      {"protocol", "query"},
                                                      {"params", params}}});
  ASSERT_EQ(http->requests.size(), 1u);
  const HttpRequest& sent = http->requests[0];
  EXPECT_EQ(sent.url, "https://monitoring.eu-west-1.amazonaws.com/");
  EXPECT_EQ(sent.body, reference[0]["body"]);
  EXPECT_EQ(headerValue(sent.headers, "authorization"),
            testing::botocoreAuthorization(sent, "eu-west-1", "monitoring", testing::exampleKeys));
}

TEST(CloudWatchGetMetricStatistics, EveryDimensionInItsOrder) {
  auto http = std::make_shared<testing::ScriptedTransport>();
  http->answer(200, twoDays);
  ServiceClient client = cloudWatchClient(
      testing::scriptedConfig(http, "https://monitoring.us-east-1.amazonaws.com", "us-east-1"));
  MetricQuery query = networkOut();
  query.metricNamespace = "AWS/CloudFront";
  query.metricName = "BytesDownloaded";
  query.dimensions = {{"DistributionId", "E2QWRUHAPOMQZL"}, {"Region", "Global"}};
  getMetricStatistics(Context(), client, query);
  nlohmann::json params = {{"Namespace", "AWS/CloudFront"},
                           {"MetricName", "BytesDownloaded"},
                           {"Dimensions",
                            {{{"Name", "DistributionId"}, {"Value", "E2QWRUHAPOMQZL"}},
                             {{"Name", "Region"}, {"Value", "Global"}}}},
                           {"StartTime", "2026-03-01T00:00:00Z"},
                           {"EndTime", "2026-03-16T09:00:00Z"},
                           {"Period", 86400},
                           {"Statistics", {"Sum"}}};
  auto reference =
      testing::runBotocore("botocore_serialize.py", {{{"service", "cloudwatch"},
                                                      {"operation", "GetMetricStatistics"},
                                                      {"protocol", "query"},
                                                      {"params", params}}});
  ASSERT_EQ(http->requests.size(), 1u);
  EXPECT_EQ(http->requests[0].body, reference[0]["body"]);
}

TEST(CloudWatchGetMetricStatistics, RefusalsAndUnreadableAnswers) {
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {403,
       "<ErrorResponse><Error><Type>Sender</Type><Code>AccessDenied</Code><Message>User: x is "
       "not authorized to perform: cloudwatch:GetMetricStatistics</Message></Error><RequestId>"
       "r-2</RequestId></ErrorResponse>",
       "operation error CloudWatch: GetMetricStatistics, https response error StatusCode: 403, "
       "RequestID: r-2, api error AccessDenied: User: x is not authorized to perform: "
       "cloudwatch:GetMetricStatistics"},
      {200, "<GetMetricStatisticsResponse/>",
       "operation error CloudWatch: GetMetricStatistics, https response error StatusCode: 200, "
       "RequestID: , deserialization failed, failed to decode response body, no "
       "GetMetricStatisticsResult in the answer"},
      {200,
       "<GetMetricStatisticsResponse><GetMetricStatisticsResult><Datapoints><member><Timestamp>"
       "2026-03-01T00:00:00Z</Timestamp></member></Datapoints></GetMetricStatisticsResult>"
       "</GetMetricStatisticsResponse>",
       "operation error CloudWatch: GetMetricStatistics, https response error StatusCode: 200, "
       "RequestID: , deserialization failed, failed to decode response body, a datapoint of "
       "2026-03-01T00:00:00Z has no Sum"},
  };
  for (const Case& c : cases) {
    auto http = std::make_shared<testing::ScriptedTransport>();
    http->answer(c.status, c.body);
    ServiceClient client =
        cloudWatchClient(testing::scriptedConfig(http, "https://monitoring.example"));
    try {
      getMetricStatistics(Context(), client, networkOut());
      ADD_FAILURE() << "no error for " << c.body;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace vorn::aws
