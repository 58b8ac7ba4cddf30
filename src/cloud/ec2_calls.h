// The few shapes every cloud operation shares: one EC2 call with its
// context, another service's client settings, and tags and filters in the
// service model's shapes. Internal to the cloud operations.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "cloud/aws/xml.h"
#include "cloud/session.h"
#include "cloud/tags.h"

namespace vorn {

// Sends EC2 `operation` with `params` (botocore's member names:
// "Filters", "InstanceIds", "TagSpecifications") and returns the answer.
// Errors are the client's ("operation error EC2: ...") behind `context`
// ("describe VPCs: ").
aws::XmlDocument ec2Call(const AWS& session, const Context& ctx, std::string_view operation,
                         const nlohmann::json& params, const std::string& context);

// The session's client settings for another service ("sts", "cloudwatch":
// the names EndpointResolver::url takes) in the session's region: same credentials, connections and
// retries.
aws::ClientConfig serviceConfig(const AWS& session, std::string_view service);

// {"ResourceType": ..., "Tags": [{"Key": ..., "Value": ...}, ...]}
nlohmann::json tagSpecParam(const TagSpecification& spec);

// {"Name": name, "Values": values}
nlohmann::json filterParam(std::string_view name, const std::vector<std::string>& values);

// The filter for resources tagged ManagedBy=vorn (or quillbox).
nlohmann::json managedByFilter();

// The tags of an EC2 item: its tagSet/item/{key,value}, in answer order.
std::vector<Tag> tagsOf(pugi::xml_node item);

}  // namespace vorn
