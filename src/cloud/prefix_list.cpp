// The AWS-managed prefix list of CloudFront's origin-facing servers, and an
// inbound rule that opens a port to it alone.
#include <fmt/format.h>

#include "base/quote.h"
#include "cloud/ec2_calls.h"
#include "cloud/session.h"

namespace vorn {

ManagedPrefixList AWS::CloudFrontOriginPrefixList(const Context& ctx) const {
  aws::XmlDocument answer =
      ec2Call(*this, ctx, "DescribeManagedPrefixLists",
              {{"Filters", {filterParam("prefix-list-name", {cloudFrontOriginPrefixListName})}}},
              "describe CloudFront's prefix list: ");
  for (pugi::xml_node item : aws::xmlSelect(answer.root(), "prefixListSet/item")) {
    if (aws::xmlText(item, "prefixListName") != cloudFrontOriginPrefixListName) continue;
    ManagedPrefixList list{aws::xmlText(item, "prefixListId"), 0};
    std::string entries = aws::xmlText(item, "maxEntries");
    try {
      list.MaxEntries = std::stoi(entries);
    } catch (const std::exception&) {
      list.MaxEntries = -1;
    }
    // The weight decides whether the rule fits a group: a list without one
    // cannot be counted.
    if (list.ID.empty() || list.MaxEntries <= 0) {
      throw errorf("describe CloudFront's prefix list: {} has no ID or size ({})",
                   cloudFrontOriginPrefixListName, goQuote(entries));
    }
    return list;
  }
  throw errorf("describe CloudFront's prefix list: {} has no {}", Region,
               cloudFrontOriginPrefixListName);
}

void AWS::AuthorizePrefixListIngress(const Context& ctx, const std::string& groupID, int port,
                                     const std::string& prefixListID,
                                     const std::string& description) const {
  nlohmann::json permission = {
      {"IpProtocol", "tcp"},
      {"FromPort", port},
      {"ToPort", port},
      {"PrefixListIds", {{{"PrefixListId", prefixListID}, {"Description", description}}}}};
  ec2Call(*this, ctx, "AuthorizeSecurityGroupIngress",
          {{"GroupId", groupID}, {"IpPermissions", {permission}}},
          fmt::format("authorize ingress on {} from {}: ", groupID, prefixListID));
}

}  // namespace vorn
