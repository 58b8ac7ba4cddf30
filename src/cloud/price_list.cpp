// The Price List, asked in its own region with the session's credentials.
#include <fmt/format.h>

#include "cloud/aws/pricing.h"
#include "cloud/session.h"

namespace vorn {

namespace {

// A filter matches a handful of products; more pages than this means the
// answer keeps handing out tokens.
constexpr int maxProductPages = 10;

aws::ClientConfig priceListConfig(const AWS& session) {
  aws::ClientConfig c = session.EC2->config();
  c.region = aws::priceListRegion;
  c.endpoint = session.Endpoints->url("pricing", c.region);
  c.dryRunChanges = false;
  return c;
}

}  // namespace

std::vector<std::string> AWS::PriceListProducts(
    const Context& ctx, const std::string& serviceCode,
    const std::vector<std::pair<std::string, std::string>>& filters) const {
  aws::ServiceClient pricing = aws::pricingClient(priceListConfig(*this));
  std::vector<std::string> products;
  std::string token;
  try {
    for (int page = 0; page < maxProductPages; ++page) {
      aws::ProductPage answer = aws::getProducts(ctx, pricing, serviceCode, filters, token);
      products.insert(products.end(), answer.priceList.begin(), answer.priceList.end());
      token = answer.nextToken;
      if (token.empty()) return products;
    }
  } catch (const Error& e) {
    throw wrapf(e, "get {} prices: ", serviceCode);
  }
  throw errorf("get {} prices: more than {} pages of products", serviceCode, maxProductPages);
}

}  // namespace vorn
