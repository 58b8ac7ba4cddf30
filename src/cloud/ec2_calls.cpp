#include "cloud/ec2_calls.h"

#include <fmt/format.h>

namespace vorn {

aws::ClientConfig serviceConfig(const AWS& session, std::string_view service) {
  aws::ClientConfig c = session.EC2->config();
  c.endpoint = session.Endpoints->url(service, session.Region);
  c.dryRunChanges = false;
  return c;
}

aws::XmlDocument ec2Call(const AWS& session, const Context& ctx, std::string_view operation,
                         const nlohmann::json& params, const std::string& context) {
  try {
    return session.EC2->call(ctx, operation, params);
  } catch (const Error& e) {
    throw Error(context, e);
  }
}

nlohmann::json managedByFilter() {
  return filterParam(fmt::format("tag:{}", managedByKey),
                     std::vector<std::string>(managedByValues.begin(), managedByValues.end()));
}

nlohmann::json tagSpecParam(const TagSpecification& spec) {
  nlohmann::json tags = nlohmann::json::array();
  for (const Tag& tag : spec.Tags) tags.push_back({{"Key", tag.Key}, {"Value", tag.Value}});
  return {{"ResourceType", spec.ResourceType}, {"Tags", tags}};
}

nlohmann::json filterParam(std::string_view name, const std::vector<std::string>& values) {
  return {{"Name", name}, {"Values", values}};
}

std::vector<Tag> tagsOf(pugi::xml_node item) {
  std::vector<Tag> tags;
  for (pugi::xml_node tag : aws::xmlSelect(item, "tagSet/item")) {
    tags.push_back({aws::xmlText(tag, "key"), aws::xmlText(tag, "value")});
  }
  return tags;
}

}  // namespace vorn
