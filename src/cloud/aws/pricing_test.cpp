#include "cloud/aws/pricing.h"

#include <gtest/gtest.h>

#include "cloud/aws/testdata/botocore.h"
#include "cloud/aws/testdata/scripted_transport.h"

namespace vorn::aws {
namespace {

using vorn::aws::testing::exampleKeys;
using vorn::aws::testing::scriptedConfig;

constexpr const char* pricingEndpoint = "https://api.pricing.us-east-1.amazonaws.com";

ClientConfig priceListConfig(std::shared_ptr<vorn::aws::testing::ScriptedTransport> transport) {
  return scriptedConfig(std::move(transport), pricingEndpoint, priceListRegion);
}

TEST(Pricing, GetProductsAsBotocoreSendsIt) {
  auto transport = std::make_shared<vorn::aws::testing::ScriptedTransport>();
  transport->answer(200, R"({"FormatVersion":"aws_v1","PriceList":["{\"product\":{}}","{}"],)"
                         R"("NextToken":"page-2"})");
  transport->answer(200, R"({"FormatVersion":"aws_v1","PriceList":[]})");
  ServiceClient client = pricingClient(priceListConfig(transport));
  std::vector<std::pair<std::string, std::string>> filters = {{"regionCode", "eu-west-1"},
                                                              {"instanceType", "c7g.large"}};
  ProductPage first = getProducts(Context(), client, "AmazonEC2", filters);
  EXPECT_EQ(first.priceList, (std::vector<std::string>{R"({"product":{}})", "{}"}));
  EXPECT_EQ(first.nextToken, "page-2");
  ProductPage last = getProducts(Context(), client, "AmazonEC2", filters, first.nextToken);
  EXPECT_TRUE(last.priceList.empty());
  EXPECT_EQ(last.nextToken, "");

  nlohmann::json filterParams = nlohmann::json::array();
  for (const auto& [field, value] : filters) {
    filterParams.push_back({{"Type", "TERM_MATCH"}, {"Field", field}, {"Value", value}});
  }
  nlohmann::json params = {{"ServiceCode", "AmazonEC2"},
                           {"FormatVersion", "aws_v1"},
                           {"Filters", filterParams},
                           {"MaxResults", 100}};
  nlohmann::json paged = params;
  paged["NextToken"] = "page-2";
  auto reference = vorn::aws::testing::runBotocore(
      "botocore_serialize.py",
      {{{"service", "pricing"}, {"operation", "GetProducts"}, {"params", params}},
       {{"service", "pricing"}, {"operation", "GetProducts"}, {"params", paged}}});
  for (std::size_t i = 0; i < 2; ++i) {
    const HttpRequest& sent = transport->requests.at(i);
    EXPECT_EQ(sent.url, std::string(pricingEndpoint) + "/");
    EXPECT_EQ(nlohmann::json::parse(sent.body),
              nlohmann::json::parse(reference[i]["body"].get<std::string>()));
    EXPECT_EQ(headerValue(sent.headers, "x-amz-target"), reference[i]["headers"]["X-Amz-Target"]);
    EXPECT_EQ(headerValue(sent.headers, "content-type"), reference[i]["headers"]["Content-Type"]);
    EXPECT_EQ(
        headerValue(sent.headers, "authorization"),
        vorn::aws::testing::botocoreAuthorization(sent, priceListRegion, "pricing", exampleKeys));
  }
}

TEST(Pricing, ARefusalAndAnAnswerThatIsNoPriceList) {
  auto transport = std::make_shared<vorn::aws::testing::ScriptedTransport>();
  transport->answer(400,
                    R"({"__type":"AccessDeniedException","Message":"User: x is not authorized )"
                    R"(to perform: pricing:GetProducts"})",
                    {{"x-amzn-RequestId", "r-1"}});
  transport->answer(200, R"({"PriceList":[{"product":{}}]})");
  ServiceClient client = pricingClient(priceListConfig(transport));
  std::vector<std::string> messages;
  for (int i = 0; i < 2; ++i) {
    try {
      getProducts(Context(), client, "AmazonVPC", {});
    } catch (const Error& e) {
      messages.push_back(e.message());
    }
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0],
            "operation error Pricing: GetProducts, https response error StatusCode: 400, "
            "RequestID: r-1, api error AccessDeniedException: User: x is not authorized to "
            "perform: pricing:GetProducts");
  EXPECT_NE(messages[1].find("a PriceList item is not a string"), std::string::npos) << messages[1];
}

}  // namespace
}  // namespace vorn::aws
