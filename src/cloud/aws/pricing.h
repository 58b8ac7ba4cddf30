// The AWS Price List Query API over AWS JSON 1.1: the products of a service
// that match attribute filters, each with its prices.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "cloud/aws/service_client.h"

namespace vorn::aws {

// The Price List answers from a few regions only; this one serves every
// region's prices.
inline constexpr const char* priceListRegion = "us-east-1";

// A Price List client for `config` (its endpoint the pricing one, its
// region priceListRegion).
ServiceClient pricingClient(ClientConfig config);

struct ProductPage {
  // The products, each a JSON document in a string, as the service sends them.
  std::vector<std::string> priceList;
  std::string nextToken;  // empty on the last page
};

// One page of GetProducts (format aws_v1, at most 100 products) for
// `serviceCode` ("AmazonEC2"), each filter an exact match of an attribute
// ({"regionCode", "eu-west-1"}). Throws "operation error Pricing:
// GetProducts, ...".
ProductPage getProducts(const Context& ctx, const ServiceClient& client,
                        const std::string& serviceCode,
                        const std::vector<std::pair<std::string, std::string>>& filters,
                        const std::string& nextToken = "");

}  // namespace vorn::aws
