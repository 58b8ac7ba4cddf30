#include "cloud/aws/cloudfront.h"

#include "cloud/aws/query.h"

namespace vorn::aws {

namespace {

using Errors = std::vector<std::string>;

// What CreateDistributionWithTags and UpdateDistribution both declare: the
// refusals of a configuration.
Errors configErrors(Errors own) {
  Errors errors = {"CNAMEAlreadyExists",
                   "InvalidOriginAccessIdentity",
                   "InvalidOriginAccessControl",
                   "AccessDenied",
                   "TooManyTrustedSigners",
                   "TrustedSignerDoesNotExist",
                   "InvalidViewerCertificate",
                   "InvalidMinimumProtocolVersion",
                   "MissingBody",
                   "TooManyDistributionCNAMEs",
                   "InvalidDefaultRootObject",
                   "InvalidRelativePath",
                   "InvalidErrorCode",
                   "InvalidResponseCode",
                   "InvalidArgument",
                   "InvalidRequiredProtocol",
                   "NoSuchOrigin",
                   "TooManyOrigins",
                   "TooManyOriginGroupsPerDistribution",
                   "TooManyCacheBehaviors",
                   "TooManyCookieNamesInWhiteList",
                   "InvalidForwardCookies",
                   "TooManyHeadersInForwardedValues",
                   "InvalidHeadersForS3Origin",
                   "InconsistentQuantities",
                   "TooManyCertificates",
                   "InvalidLocationCode",
                   "InvalidGeoRestrictionParameter",
                   "InvalidTTLOrder",
                   "InvalidWebACLId",
                   "TooManyOriginCustomHeaders",
                   "TooManyQueryStringParameters",
                   "InvalidQueryStringParameters",
                   "TooManyDistributionsWithLambdaAssociations",
                   "TooManyDistributionsWithSingleFunctionARN",
                   "TooManyLambdaFunctionAssociations",
                   "InvalidLambdaFunctionAssociation",
                   "TooManyDistributionsWithFunctionAssociations",
                   "TooManyFunctionAssociations",
                   "InvalidFunctionAssociation",
                   "InvalidOriginReadTimeout",
                   "InvalidOriginKeepaliveTimeout",
                   "NoSuchFieldLevelEncryptionConfig",
                   "IllegalFieldLevelEncryptionConfigAssociationWithCacheBehavior",
                   "TooManyDistributionsAssociatedToFieldLevelEncryptionConfig",
                   "NoSuchCachePolicy",
                   "TooManyDistributionsAssociatedToCachePolicy",
                   "NoSuchResponseHeadersPolicy",
                   "TooManyDistributionsAssociatedToResponseHeadersPolicy",
                   "NoSuchOriginRequestPolicy",
                   "TooManyDistributionsAssociatedToOriginRequestPolicy",
                   "TooManyDistributionsAssociatedToKeyGroup",
                   "TooManyKeyGroupsAssociatedToDistribution",
                   "TrustedKeyGroupDoesNotExist",
                   "NoSuchRealtimeLogConfig",
                   "RealtimeLogConfigOwnerMismatch",
                   "ContinuousDeploymentPolicyInUse",
                   "NoSuchContinuousDeploymentPolicy",
                   "InvalidDomainNameForOriginAccessControl"};
  errors.insert(errors.end(), own.begin(), own.end());
  return errors;
}

OperationCall call(const ServiceClient& client, std::string name, RestXmlCall rest,
                   Errors modelled) {
  return {std::move(name), restXmlRequest(client.url(""), std::move(rest)), parseXmlError,
          std::move(modelled)};
}

std::string distributionPath(const std::string& id, std::string_view suffix = "") {
  return restPath(std::string("/2020-05-31/distribution/{Id}") + std::string(suffix), {{"Id", id}});
}

pugi::xml_node documentElement(const XmlDocument& doc, std::string_view name) {
  pugi::xml_node root = doc.root();
  if (std::string_view(root.name()) != name) {
    throw errorf("the answer is <{}>, not <{}>", root.name(), name);
  }
  return root;
}

// A <Distribution> or a listing's <DistributionSummary>.
DistributionInfo distributionOf(pugi::xml_node node) {
  DistributionInfo info;
  info.id = xmlText(node, "Id");
  if (info.id.empty()) throw Error("a distribution in the answer has no Id");
  info.arn = xmlText(node, "ARN");
  info.status = xmlText(node, "Status");
  info.domainName = xmlText(node, "DomainName");
  // A summary holds the configuration's fields itself.
  pugi::xml_node config = node.child("DistributionConfig");
  if (!config) config = node;
  info.enabled = xmlText(config, "Enabled") == "true";
  info.comment = xmlText(config, "Comment");
  for (pugi::xml_node origin : xmlSelect(config, "Origins/Items/Origin")) {
    info.originDomains.push_back(xmlText(origin, "DomainName"));
  }
  return info;
}

DistributionInfo distributionAnswer(const HttpResponse& response) {
  XmlDocument doc = XmlDocument::parse(response.body);
  DistributionInfo info = distributionOf(documentElement(doc, "Distribution"));
  info.etag = response.header("ETag");
  return info;
}

XmlElement withNamespace(XmlElement element) {
  element.xmlns = std::string(cloudFrontNamespace);
  return element;
}

}  // namespace

std::string cloudFrontSigningRegion(std::string_view sessionRegion) {
  return sessionRegion.starts_with("cn-") ? "cn-northwest-1" : "us-east-1";
}

ServiceClient cloudFrontClient(ClientConfig config) {
  return {{"CloudFront", "cloudfront"}, std::move(config)};
}

DistributionInfo createDistributionWithTags(const Context& ctx, const ServiceClient& client,
                                            XmlElement config, const TagPairs& tags) {
  std::vector<XmlElement> items;
  for (const auto& [key, value] : tags) {
    items.push_back(xmlNode("Tag", {xmlLeaf("Key", key), xmlLeaf("Value", value)}));
  }
  config.xmlns.clear();
  XmlElement body =
      withNamespace(xmlNode("DistributionConfigWithTags",
                            {std::move(config), xmlNode("Tags", {xmlNode("Items", items)})}));
  return client.sendAndDecode(
      ctx,
      call(client, "CreateDistributionWithTags",
           {"POST", "/2020-05-31/distribution?WithTags", {}, {}, xmlSerialize(body)},
           configErrors({"DistributionAlreadyExists", "InvalidOrigin", "TooManyDistributions",
                         "InvalidProtocolSettings", "InvalidTagging"})),
      distributionAnswer);
}

DistributionInfo getDistribution(const Context& ctx, const ServiceClient& client,
                                 const std::string& id) {
  return client.sendAndDecode(ctx,
                              call(client, "GetDistribution", {"GET", distributionPath(id)},
                                   {"NoSuchDistribution", "AccessDenied"}),
                              distributionAnswer);
}

DistributionConfigVersion getDistributionConfig(const Context& ctx, const ServiceClient& client,
                                                const std::string& id) {
  return client.sendAndDecode(
      ctx,
      call(client, "GetDistributionConfig", {"GET", distributionPath(id, "/config")},
           {"NoSuchDistribution", "AccessDenied"}),
      [](const HttpResponse& response) {
        XmlDocument doc = XmlDocument::parse(response.body);
        return DistributionConfigVersion{xmlElementOf(documentElement(doc, "DistributionConfig")),
                                         response.header("ETag")};
      });
}

DistributionInfo updateDistribution(const Context& ctx, const ServiceClient& client,
                                    const std::string& id, XmlElement config,
                                    const std::string& etag) {
  return client.sendAndDecode(
      ctx,
      call(client, "UpdateDistribution",
           {"PUT",
            distributionPath(id, "/config"),
            {},
            {{"If-Match", etag}},
            xmlSerialize(withNamespace(std::move(config)))},
           configErrors({"IllegalUpdate", "InvalidIfMatchVersion", "NoSuchDistribution",
                         "PreconditionFailed", "StagingDistributionInUse",
                         "IllegalOriginAccessConfiguration"})),
      distributionAnswer);
}

void deleteDistribution(const Context& ctx, const ServiceClient& client, const std::string& id,
                        const std::string& etag) {
  client.send(ctx, call(client, "DeleteDistribution",
                        {"DELETE", distributionPath(id), {}, {{"If-Match", etag}}},
                        {"AccessDenied", "DistributionNotDisabled", "InvalidIfMatchVersion",
                         "NoSuchDistribution", "PreconditionFailed"}));
}

DistributionPage listDistributions(const Context& ctx, const ServiceClient& client,
                                   const std::string& marker, int maxItems) {
  FormParams query;
  if (!marker.empty()) query.emplace_back("Marker", marker);
  if (maxItems > 0) query.emplace_back("MaxItems", std::to_string(maxItems));
  return client.sendAndDecode(
      ctx,
      call(client, "ListDistributions", {"GET", "/2020-05-31/distribution", std::move(query)},
           {"InvalidArgument"}),
      [](const HttpResponse& response) {
        XmlDocument doc = XmlDocument::parse(response.body);
        pugi::xml_node list = documentElement(doc, "DistributionList");
        DistributionPage page;
        for (pugi::xml_node item : xmlSelect(list, "Items/DistributionSummary")) {
          page.items.push_back(distributionOf(item));
        }
        if (xmlText(list, "IsTruncated") == "true") {
          page.nextMarker = xmlText(list, "NextMarker");
          if (page.nextMarker.empty()) throw Error("a truncated listing has no NextMarker");
        }
        return page;
      });
}

TagPairs listTagsForResource(const Context& ctx, const ServiceClient& client,
                             const std::string& arn) {
  return client.sendAndDecode(
      ctx,
      call(client, "ListTagsForResource", {"GET", "/2020-05-31/tagging", {{"Resource", arn}}},
           {"AccessDenied", "InvalidArgument", "InvalidTagging", "NoSuchResource"}),
      [](const HttpResponse& response) {
        XmlDocument doc = XmlDocument::parse(response.body);
        TagPairs tags;
        for (pugi::xml_node tag : xmlSelect(documentElement(doc, "Tags"), "Items/Tag")) {
          tags.emplace_back(xmlText(tag, "Key"), xmlText(tag, "Value"));
        }
        return tags;
      });
}

}  // namespace vorn::aws
