// Amazon CloudFront over REST-XML (API 2020-05-31): web distributions,
// their configurations with the ETag each change must name, and their tags.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "cloud/aws/rest_xml.h"
#include "cloud/aws/service_client.h"
#include "cloud/aws/xml.h"

namespace vorn::aws {

inline constexpr std::string_view cloudFrontNamespace =
    "http://cloudfront.amazonaws.com/doc/2020-05-31/";

// The region CloudFront is signed for, whatever the session's: the global
// endpoint's us-east-1, and cn-northwest-1 in the China partition.
std::string cloudFrontSigningRegion(std::string_view sessionRegion);

// A CloudFront client for `config` (its endpoint the global one, its region
// the signing region).
ServiceClient cloudFrontClient(ClientConfig config);

using TagPairs = std::vector<std::pair<std::string, std::string>>;

// A distribution as CloudFront describes it.
struct DistributionInfo {
  std::string id;
  std::string arn;
  std::string status;      // "InProgress" or "Deployed"
  std::string domainName;  // "d111111abcdef8.cloudfront.net"
  bool enabled = false;
  std::string comment;
  std::vector<std::string> originDomains;  // each origin's DomainName, in order
  std::string etag;                        // "" in a listing, which has none
};

// A configuration as GetDistributionConfig answers it: the whole element,
// to be changed and sent back, and its ETag.
struct DistributionConfigVersion {
  XmlElement config;  // <DistributionConfig xmlns=...>
  std::string etag;
};

// One page of ListDistributions; `nextMarker` is "" on the last.
struct DistributionPage {
  std::vector<DistributionInfo> items;
  std::string nextMarker;
};

// Each call throws "operation error CloudFront: <operation>, ..." with the
// service's fault as the cause.

// CreateDistributionWithTags: `config` is a <DistributionConfig> element.
DistributionInfo createDistributionWithTags(const Context& ctx, const ServiceClient& client,
                                            XmlElement config, const TagPairs& tags);
DistributionInfo getDistribution(const Context& ctx, const ServiceClient& client,
                                 const std::string& id);
DistributionConfigVersion getDistributionConfig(const Context& ctx, const ServiceClient& client,
                                                const std::string& id);
// UpdateDistribution with If-Match `etag`: the whole new configuration.
DistributionInfo updateDistribution(const Context& ctx, const ServiceClient& client,
                                    const std::string& id, XmlElement config,
                                    const std::string& etag);
// DeleteDistribution with If-Match `etag`.
void deleteDistribution(const Context& ctx, const ServiceClient& client, const std::string& id,
                        const std::string& etag);
// One page from `marker` ("" for the first), of at most `maxItems` (0:
// CloudFront's own page size).
DistributionPage listDistributions(const Context& ctx, const ServiceClient& client,
                                   const std::string& marker, int maxItems = 0);
// ListTagsForResource of the distribution `arn`, in the answer's order.
TagPairs listTagsForResource(const Context& ctx, const ServiceClient& client,
                             const std::string& arn);

}  // namespace vorn::aws
