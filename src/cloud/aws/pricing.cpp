#include "cloud/aws/pricing.h"

#include "cloud/aws/json_protocol.h"

namespace vorn::aws {

namespace {

constexpr int maxResults = 100;

std::vector<std::string> priceListOf(const nlohmann::json& body) {
  auto list = body.find("PriceList");
  if (list == body.end()) return {};
  if (!list->is_array()) throw Error("PriceList is not an array");
  std::vector<std::string> documents;
  for (const nlohmann::json& item : *list) {
    if (!item.is_string()) throw Error("a PriceList item is not a string");
    documents.push_back(item.get<std::string>());
  }
  return documents;
}

}  // namespace

ServiceClient pricingClient(ClientConfig config) {
  return {{"Pricing", "pricing"}, std::move(config)};
}

ProductPage getProducts(const Context& ctx, const ServiceClient& client,
                        const std::string& serviceCode,
                        const std::vector<std::pair<std::string, std::string>>& filters,
                        const std::string& nextToken) {
  nlohmann::json input = {{"ServiceCode", serviceCode},
                          {"FormatVersion", "aws_v1"},
                          {"Filters", nlohmann::json::array()},
                          {"MaxResults", maxResults}};
  for (const auto& [field, value] : filters) {
    input["Filters"].push_back({{"Type", "TERM_MATCH"}, {"Field", field}, {"Value", value}});
  }
  if (!nextToken.empty()) input["NextToken"] = nextToken;
  OperationCall call{"GetProducts",
                     jsonRequest(client.url("/"), "AWSPriceListService", "GetProducts", input),
                     parseJsonError,
                     {"InternalErrorException", "InvalidParameterException", "NotFoundException",
                      "InvalidNextTokenException", "ExpiredNextTokenException"}};
  return client.sendAndDecode(ctx, call, [](const HttpResponse& response) {
    nlohmann::json body = parseJsonBody(response.body);
    if (!body.is_object()) throw Error("answer is not a JSON object");
    ProductPage page{priceListOf(body), ""};
    if (auto token = body.find("NextToken"); token != body.end() && token->is_string()) {
      page.nextToken = token->get<std::string>();
    }
    return page;
  });
}

}  // namespace vorn::aws
