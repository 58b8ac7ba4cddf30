// Every running instance of the region, whoever launched it: the vCPU
// quotas count them all.
#include "cloud/ec2_calls.h"
#include "cloud/session.h"
#include "cloud/tags.h"

namespace vorn {

namespace {

// 1,000 instances a page; an answer that keeps handing out tokens past
// this many pages is not trusted to end.
constexpr int pageSize = 1000;
constexpr int maxPages = 100;

}  // namespace

std::vector<RunningInstance> AWS::RunningInstances(const Context& ctx) const {
  std::vector<RunningInstance> running;
  nlohmann::json params = {
      {"Filters",
       nlohmann::json::array({filterParam("instance-state-name", {"pending", "running"})})},
      {"MaxResults", pageSize}};
  for (int page = 0; page < maxPages; ++page) {
    aws::XmlDocument answer =
        ec2Call(*this, ctx, "DescribeInstances", params, "describe running instances: ");
    for (pugi::xml_node item :
         aws::xmlSelect(answer.root(), "reservationSet/item/instancesSet/item")) {
      running.push_back({aws::xmlText(item, "instanceType"), hasManagedTag(tagsOf(item))});
    }
    std::string token = aws::xmlText(answer.root(), "nextToken");
    if (token.empty()) return running;
    params["NextToken"] = token;
  }
  throw errorf("describe running instances: more than {} pages", maxPages);
}

}  // namespace vorn
