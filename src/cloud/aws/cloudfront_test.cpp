#include "cloud/aws/cloudfront.h"

#include <gtest/gtest.h>

#include "cloud/aws/testdata/botocore.h"
#include "cloud/aws/testdata/scripted_transport.h"
#include "cloud/aws/url.h"

namespace vorn::aws {
namespace {

using nlohmann::json;

const std::string endpoint = "https://cloudfront.amazonaws.com";

const char* const distributionXml =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<Distribution xmlns="http://cloudfront.amazonaws.com/doc/2020-05-31/"><Id>E2QWRUHAPOMQZL</Id>
<ARN>arn:aws:cloudfront::123456789012:distribution/E2QWRUHAPOMQZL</ARN>
<Status>InProgress</Status><DomainName>d111111abcdef8.cloudfront.net</DomainName>
<DistributionConfig><CallerReference>1a2b3c4d</CallerReference>
<Origins><Quantity>1</Quantity><Items><Origin><Id>o</Id>
<DomainName>ec2-203-0-113-7.compute-1.amazonaws.com</DomainName></Origin></Items></Origins>
<Comment>vorn-1a2b3c4d</Comment><Enabled>true</Enabled></DistributionConfig></Distribution>)";

XmlElement smallConfig() {
  return xmlNode(
      "DistributionConfig",
      {xmlLeaf("CallerReference", "1a2b3c4d"),
       xmlNode("Origins",
               {xmlLeaf("Quantity", "1"),
                xmlNode("Items", {xmlNode("Origin", {xmlLeaf("Id", "o"),
                                                     xmlLeaf("DomainName", "ec2-x.example")})})}),
       xmlNode("DefaultCacheBehavior",
               {xmlLeaf("TargetOriginId", "o"), xmlLeaf("ViewerProtocolPolicy", "https-only")}),
       xmlLeaf("Comment", "a & <b> \"c\" 'd'"), xmlLeaf("Enabled", "true")});
}

json smallConfigParams() {
  return {
      {"CallerReference", "1a2b3c4d"},
      {"Origins", {{"Quantity", 1}, {"Items", {{{"Id", "o"}, {"DomainName", "ec2-x.example"}}}}}},
      {"DefaultCacheBehavior", {{"TargetOriginId", "o"}, {"ViewerProtocolPolicy", "https-only"}}},
      {"Comment", "a & <b> \"c\" 'd'"},
      {"Enabled", true}};
}

struct WireCase {
  std::string operation;
  json params;
  std::function<void(const ServiceClient&)> send;
  std::string answer;  // what CloudFront answers (status 200)
};

// Every call goes out as botocore would send it: method, path with its
// labels escaped, query, If-Match and the XML body; and is signed as
// botocore signs it.
TEST(CloudFrontWire, RequestsMatchBotocore) {
  Context ctx;
  const std::vector<WireCase> cases = {
      {"CreateDistributionWithTags",
       {{"DistributionConfigWithTags",
         {{"DistributionConfig", smallConfigParams()},
          {"Tags", {{"Items", {{{"Key", "ManagedBy"}, {"Value", "vorn"}}}}}}}}},
       [&](const ServiceClient& c) {
         createDistributionWithTags(ctx, c, smallConfig(), {{"ManagedBy", "vorn"}});
       },
       distributionXml},
      {"GetDistribution",
       {{"Id", "E2/x y"}},
       [&](const ServiceClient& c) { getDistribution(ctx, c, "E2/x y"); },
       distributionXml},
      {"GetDistributionConfig",
       {{"Id", "E2QWRUHAPOMQZL"}},
       [&](const ServiceClient& c) { getDistributionConfig(ctx, c, "E2QWRUHAPOMQZL"); },
       "<DistributionConfig/>"},
      {"UpdateDistribution",
       {{"Id", "E2QWRUHAPOMQZL"},
        {"IfMatch", "E3ETAG"},
        {"DistributionConfig", smallConfigParams()}},
       [&](const ServiceClient& c) {
         updateDistribution(ctx, c, "E2QWRUHAPOMQZL", smallConfig(), "E3ETAG");
       },
       distributionXml},
      {"DeleteDistribution",
       {{"Id", "E2QWRUHAPOMQZL"}, {"IfMatch", "E3ETAG"}},
       [&](const ServiceClient& c) { deleteDistribution(ctx, c, "E2QWRUHAPOMQZL", "E3ETAG"); },
       ""},
      {"ListDistributions",
       {{"Marker", "E1+2/3"}},
       [&](const ServiceClient& c) { listDistributions(ctx, c, "E1+2/3"); },
       "<DistributionList><IsTruncated>false</IsTruncated></DistributionList>"},
      {"ListTagsForResource",
       {{"Resource", "arn:aws:cloudfront::123456789012:distribution/E2QWRUHAPOMQZL"}},
       [&](const ServiceClient& c) {
         listTagsForResource(ctx, c,
                             "arn:aws:cloudfront::123456789012:distribution/E2QWRUHAPOMQZL");
       },
       "<Tags><Items/></Tags>"},
  };
  json input = json::array();
  for (const WireCase& c : cases) {
    input.push_back({{"service", "cloudfront"}, {"operation", c.operation}, {"params", c.params}});
  }
  json reference = testing::runBotocore("botocore_serialize.py", input);
  ASSERT_EQ(reference.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].operation);
    auto http = std::make_shared<testing::ScriptedTransport>();
    http->answer(200, cases[i].answer, {{"ETag", "E4NEXT"}});
    ServiceClient client = cloudFrontClient(testing::scriptedConfig(http, endpoint, "us-east-1"));
    cases[i].send(client);
    ASSERT_EQ(http->requests.size(), 1u);
    const HttpRequest& sent = http->requests[0];
    const json& expected = reference[i];
    std::string url = endpoint + expected["url_path"].get<std::string>();
    for (const auto& [key, value] : expected["query"].items()) {
      url += (url.find('?') == std::string::npos ? "?" : "&") + uriEncode(key) + "=" +
             uriEncode(value.get<std::string>());
    }
    EXPECT_EQ(sent.url, url);
    EXPECT_EQ(sent.method, expected["method"]);
    EXPECT_EQ(sent.body, expected["body"]);
    for (const auto& [name, value] : expected["headers"].items()) {
      EXPECT_EQ(headerValue(sent.headers, name), value.get<std::string>()) << name;
    }
    EXPECT_EQ(
        headerValue(sent.headers, "authorization"),
        testing::botocoreAuthorization(sent, "us-east-1", "cloudfront", testing::exampleKeys));
  }
}

TEST(CloudFrontWire, ReadsTheDistributionAndItsVersion) {
  auto http = std::make_shared<testing::ScriptedTransport>();
  http->answer(201, distributionXml, {{"ETag", "E3ETAG"}});
  http->answer(200,
               "<DistributionList><Marker/><NextMarker>E2QWRUHAPOMQZL</NextMarker><IsTruncated>"
               "true</IsTruncated><Quantity>1</Quantity><Items><DistributionSummary><Id>"
               "E2QWRUHAPOMQZL</Id><Status>Deployed</Status><Comment>c</Comment><Enabled>false"
               "</Enabled></DistributionSummary></Items></DistributionList>");
  ServiceClient client = cloudFrontClient(testing::scriptedConfig(http, endpoint, "us-east-1"));

  DistributionInfo created =
      createDistributionWithTags(Context(), client, smallConfig(), {{"ManagedBy", "vorn"}});
  EXPECT_EQ(created.id, "E2QWRUHAPOMQZL");
  EXPECT_EQ(created.arn, "arn:aws:cloudfront::123456789012:distribution/E2QWRUHAPOMQZL");
  EXPECT_EQ(created.status, "InProgress");
  EXPECT_EQ(created.domainName, "d111111abcdef8.cloudfront.net");
  EXPECT_TRUE(created.enabled);
  EXPECT_EQ(created.comment, "vorn-1a2b3c4d");
  EXPECT_EQ(created.originDomains,
            std::vector<std::string>{"ec2-203-0-113-7.compute-1.amazonaws.com"});
  EXPECT_EQ(created.etag, "E3ETAG");

  DistributionPage page = listDistributions(Context(), client, "");
  ASSERT_EQ(page.items.size(), 1u);
  EXPECT_EQ(page.items[0].status, "Deployed");
  EXPECT_FALSE(page.items[0].enabled);
  EXPECT_EQ(page.items[0].comment, "c");
  EXPECT_EQ(page.nextMarker, "E2QWRUHAPOMQZL");
}

// What GetDistributionConfig answers goes back whole, elements it does not
// know included, as the update's body.
TEST(CloudFrontWire, AConfigurationReadGoesBackAsItCame) {
  const std::string config =
      "<DistributionConfig xmlns=\"http://cloudfront.amazonaws.com/doc/2020-05-31/\">"
      "<CallerReference>r</CallerReference><Aliases><Quantity>0</Quantity></Aliases>"
      "<DefaultRootObject/><Comment>a &amp; b</Comment><NewerField>x</NewerField>"
      "</DistributionConfig>";
  auto http = std::make_shared<testing::ScriptedTransport>();
  http->answer(200, "<?xml version=\"1.0\"?>\n" + config, {{"ETag", "E1"}});
  http->answer(200, distributionXml, {{"ETag", "E2"}});
  ServiceClient client = cloudFrontClient(testing::scriptedConfig(http, endpoint, "us-east-1"));
  DistributionConfigVersion version = getDistributionConfig(Context(), client, "E2QWRUHAPOMQZL");
  EXPECT_EQ(version.etag, "E1");
  updateDistribution(Context(), client, "E2QWRUHAPOMQZL", version.config, version.etag);
  EXPECT_EQ(http->requests[1].body, config);
  EXPECT_EQ(headerValue(http->requests[1].headers, "If-Match"), "E1");
}

TEST(CloudFrontWire, RefusalsAndUnreadableAnswers) {
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {404,
       "<?xml version=\"1.0\"?><ErrorResponse xmlns=\"http://cloudfront.amazonaws.com/doc/"
       "2020-05-31/\"><Error><Type>Sender</Type><Code>NoSuchDistribution</Code><Message>The "
       "specified distribution does not exist.</Message></Error><RequestId>r-1</RequestId>"
       "</ErrorResponse>",
       "operation error CloudFront: GetDistribution, https response error StatusCode: 404, "
       "RequestID: r-1, NoSuchDistribution: The specified distribution does not exist."},
      {200, "<DistributionConfig/>",
       "operation error CloudFront: GetDistribution, https response error StatusCode: 200, "
       "RequestID: , deserialization failed, failed to decode response body, the answer is "
       "<DistributionConfig>, not <Distribution>"},
      {200, "<Distribution><Status>Deployed</Status></Distribution>",
       "operation error CloudFront: GetDistribution, https response error StatusCode: 200, "
       "RequestID: , deserialization failed, failed to decode response body, a distribution in "
       "the answer has no Id"},
  };
  for (const Case& c : cases) {
    auto http = std::make_shared<testing::ScriptedTransport>();
    http->answer(c.status, c.body);
    ServiceClient client = cloudFrontClient(testing::scriptedConfig(http, endpoint, "us-east-1"));
    try {
      getDistribution(Context(), client, "E2QWRUHAPOMQZL");
      ADD_FAILURE() << "no error for " << c.body;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
  auto http = std::make_shared<testing::ScriptedTransport>();
  http->answer(200, "<DistributionList><IsTruncated>true</IsTruncated></DistributionList>");
  EXPECT_THROW(
      listDistributions(Context(), cloudFrontClient(testing::scriptedConfig(http, endpoint)), ""),
      Error);
}

TEST(CloudFrontWire, PathLabels) {
  EXPECT_EQ(restPath("/2020-05-31/distribution/{Id}/config", {{"Id", "a/b c%"}}),
            "/2020-05-31/distribution/a%2Fb%20c%25/config");
  EXPECT_THROW(restPath("/2020-05-31/distribution/{Id}", {}), Error);
  EXPECT_THROW(restPath("/2020-05-31/distribution/{Id}", {{"Id", ""}}), Error);
  EXPECT_EQ(cloudFrontSigningRegion("ap-northeast-2"), "us-east-1");
  EXPECT_EQ(cloudFrontSigningRegion("cn-north-1"), "cn-northwest-1");
}

}  // namespace
}  // namespace vorn::aws
