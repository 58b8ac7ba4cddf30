#include "cloud/distribution.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "base/ip_address.h"
#include "base/quote.h"
#include "cloud/aws/cloudfront.h"
#include "cloud/ec2_calls.h"

namespace vorn {

namespace {

using aws::XmlElement;
using aws::xmlLeaf;
using aws::xmlNode;

// The account's listing is a few pages at most; more means the markers
// do not move on.
constexpr int maxListPages = 50;

// A change deploys in minutes: asked about every half minute.
constexpr std::chrono::seconds deployedPoll{30};

// The allowed and cached methods, as CloudFront lists them.
const std::vector<std::string> allMethods = {"GET",   "HEAD", "OPTIONS", "PUT",
                                             "PATCH", "POST", "DELETE"};
const std::vector<std::string> cachedMethods = {"GET", "HEAD"};

bool isDNSName(std::string_view name) {
  if (name.empty() || name.size() > 253 || isIPv4Address(name)) return false;
  int labels = 0;
  while (!name.empty()) {
    auto dot = name.find('.');
    std::string_view label = name.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
        !std::all_of(label.begin(), label.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; })) {
      return false;
    }
    ++labels;
    name = dot == std::string_view::npos ? "" : name.substr(dot + 1);
    if (dot != std::string_view::npos && name.empty()) return false;
  }
  return labels >= 2;
}

bool isHeaderToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '_';
  });
}

bool isHeaderValue(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return c > 32 && c < 127; });
}

XmlElement quantified(std::string name, std::string itemName, const std::vector<std::string>& items,
                      std::vector<XmlElement> after = {}) {
  std::vector<XmlElement> listed;
  for (const std::string& item : items) listed.push_back(xmlLeaf(itemName, item));
  std::vector<XmlElement> children = {xmlLeaf("Quantity", std::to_string(items.size())),
                                      xmlNode("Items", std::move(listed))};
  for (XmlElement& element : after) children.push_back(std::move(element));
  return xmlNode(std::move(name), std::move(children));
}

XmlElement* child(XmlElement& element, std::string_view name) {
  for (XmlElement& c : element.children) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// The element at `path` ("Origins/Items/Origin"), the first where names
// repeat; throws when the configuration has none.
XmlElement& at(XmlElement& config, std::string_view path) {
  XmlElement* node = &config;
  std::string_view rest = path;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    node = child(*node, rest.substr(0, slash));
    if (node == nullptr) throw errorf("the distribution's configuration has no {}", path);
    rest = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
  }
  return *node;
}

// Whether that changed the configuration.
bool setEnabled(XmlElement& config, bool enabled) {
  std::string& text = at(config, "Enabled").text;
  std::string wanted = enabled ? "true" : "false";
  if (text == wanted) return false;
  text = wanted;
  return true;
}

ManagedDistribution managed(const aws::DistributionInfo& info) {
  return {.ID = info.id,
          .ARN = info.arn,
          .DomainName = info.domainName,
          .Status = info.status,
          .Enabled = info.enabled,
          .OriginDomain = info.originDomains.empty() ? "" : info.originDomains.front(),
          .ETag = info.etag};
}

aws::ClientConfig cloudFrontConfig(const AWS& session) {
  aws::ClientConfig c = serviceConfig(session, "cloudfront");
  c.region = aws::cloudFrontSigningRegion(session.Region);
  return c;
}

}  // namespace

std::string describe(DistributionDeletion deletion) {
  switch (deletion) {
    case DistributionDeletion::Deleted:
      return "deleted";
    case DistributionDeletion::AlreadyGone:
      return "already gone";
    case DistributionDeletion::WaitingForDisable:
      return "still enabled: it must be disabled first";
    case DistributionDeletion::WaitingForDeployment:
      return "its last change is still deploying; CloudFront deletes it only once deployed";
  }
  return "";
}

XmlElement distributionConfig(const DistributionSpec& spec) {
  if (!isDNSName(spec.OriginDomain)) {
    throw errorf("origin {} is not a DNS name", goQuote(spec.OriginDomain));
  }
  if (spec.OriginPort < 1 || spec.OriginPort > 65535) {
    throw errorf("origin port {} is out of range", spec.OriginPort);
  }
  if (!isHeaderToken(spec.OriginHeaderName) || !isHeaderValue(spec.OriginHeaderValue)) {
    throw Error("the origin's header needs a token name and a printable value");
  }
  std::string originID = resourceName(spec.DeploymentID);
  XmlElement origin = xmlNode(
      "Origin",
      {xmlLeaf("Id", originID), xmlLeaf("DomainName", spec.OriginDomain),
       xmlNode("CustomHeaders",
               {xmlLeaf("Quantity", "1"),
                xmlNode("Items", {xmlNode("OriginCustomHeader",
                                          {xmlLeaf("HeaderName", spec.OriginHeaderName),
                                           xmlLeaf("HeaderValue", spec.OriginHeaderValue)})})}),
       // The origin speaks plain HTTP: CloudFront takes only publicly
       // trusted certificates from an origin. The longest timeouts the
       // default quotas allow keep quiet tunnels open.
       xmlNode("CustomOriginConfig",
               {xmlLeaf("HTTPPort", std::to_string(spec.OriginPort)), xmlLeaf("HTTPSPort", "443"),
                xmlLeaf("OriginProtocolPolicy", "http-only"), xmlLeaf("OriginReadTimeout", "60"),
                xmlLeaf("OriginKeepaliveTimeout", "60")})});
  XmlElement behaviour =
      xmlNode("DefaultCacheBehavior",
              {xmlLeaf("TargetOriginId", originID), xmlLeaf("ViewerProtocolPolicy", "https-only"),
               quantified("AllowedMethods", "Method", allMethods,
                          {quantified("CachedMethods", "Method", cachedMethods)}),
               xmlLeaf("Compress", "false"), xmlLeaf("CachePolicyId", cachingDisabledPolicyID),
               xmlLeaf("OriginRequestPolicyId", allViewerExceptHostHeaderPolicyID)});
  return xmlNode("DistributionConfig",
                 {xmlLeaf("CallerReference", spec.DeploymentID),
                  xmlNode("Origins", {xmlLeaf("Quantity", "1"), xmlNode("Items", {origin})}),
                  behaviour, xmlLeaf("Comment", originID), xmlLeaf("PriceClass", "PriceClass_All"),
                  xmlLeaf("Enabled", "true"),
                  xmlNode("ViewerCertificate", {xmlLeaf("CloudFrontDefaultCertificate", "true")}),
                  // A WebSocket upgrade exists only in HTTP/1.1; offering
                  // viewers nothing else means no client lands on HTTP/2,
                  // where CloudFront would refuse it.
                  xmlLeaf("HttpVersion", "http1.1"), xmlLeaf("IsIPV6Enabled", "true")});
}

Distributions::Distributions(const AWS& session)
    : client_(aws::cloudFrontClient(cloudFrontConfig(session))) {}

ManagedDistribution Distributions::Create(const Context& ctx, const DistributionSpec& spec) const {
  aws::TagPairs tags;
  for (const Tag& tag :
       tagSpec("distribution", spec.DeploymentID, resourceName(spec.DeploymentID)).Tags) {
    tags.emplace_back(tag.Key, tag.Value);
  }
  try {
    return managed(aws::createDistributionWithTags(ctx, client_, distributionConfig(spec), tags));
  } catch (const Error& e) {
    // The reference is taken: an earlier create of this deployment went
    // through with another configuration, an origin since changed.
    if (!e.hasFaultCode("DistributionAlreadyExists")) {
      throw wrapf(e, "create CloudFront distribution for {}: ", spec.DeploymentID);
    }
    if (auto found = Find(ctx, spec.DeploymentID)) return Get(ctx, found->ID);
    throw wrapf(e,
                "create CloudFront distribution for {} (none of the account's is tagged as "
                "its own): ",
                spec.DeploymentID);
  }
}

ManagedDistribution Distributions::Get(const Context& ctx, const std::string& id) const {
  try {
    return managed(aws::getDistribution(ctx, client_, id));
  } catch (const Error& e) {
    throw wrapf(e, "get CloudFront distribution {}: ", id);
  }
}

std::vector<Tag> Distributions::Tags(const Context& ctx, const std::string& arn) const {
  try {
    std::vector<Tag> tags;
    for (auto& [key, value] : aws::listTagsForResource(ctx, client_, arn)) {
      tags.push_back({key, value});
    }
    return tags;
  } catch (const Error& e) {
    throw wrapf(e, "list tags of {}: ", arn);
  }
}

std::optional<ManagedDistribution> Distributions::Find(const Context& ctx,
                                                       const std::string& deploymentID) const {
  std::map<std::string, ManagedDistribution> found = FindAll(ctx, {deploymentID});
  if (found.empty()) return std::nullopt;
  return found.begin()->second;
}

std::map<std::string, ManagedDistribution> Distributions::FindAll(
    const Context& ctx, const std::set<std::string>& deploymentIDs) const {
  std::map<std::string, std::string> byComment;
  for (const std::string& id : deploymentIDs) byComment[resourceName(id)] = id;
  std::map<std::string, ManagedDistribution> found;
  std::string marker;
  for (int page = 0; page < maxListPages; ++page) {
    aws::DistributionPage answer;
    try {
      answer = aws::listDistributions(ctx, client_, marker);
    } catch (const Error& e) {
      throw wrapf(e, "list CloudFront distributions: ");
    }
    for (const aws::DistributionInfo& item : answer.items) {
      auto owner = byComment.find(item.comment);
      if (owner == byComment.end() || found.count(owner->second) > 0) continue;
      if (belongsToDeployment(Tags(ctx, item.arn), owner->second)) {
        found.emplace(owner->second, managed(item));
      }
    }
    marker = answer.nextMarker;
    if (marker.empty()) return found;
  }
  throw errorf("list CloudFront distributions: still more after {} pages", maxListPages);
}

bool Distributions::AccountHasAny(const Context& ctx) const {
  try {
    return !aws::listDistributions(ctx, client_, "", 1).items.empty();
  } catch (const Error& e) {
    throw wrapf(e, "list CloudFront distributions: ");
  }
}

ManagedDistribution Distributions::WaitForDeployed(const Context& ctx, const std::string& id,
                                                   std::chrono::nanoseconds maxWait) const {
  const aws::Timing& timing = client_.config().timing;
  auto deadline = timing.steadyNow() + maxWait;
  while (true) {
    ManagedDistribution current = Get(ctx, id);
    auto left = deadline - timing.steadyNow();
    if (current.deployed() || left <= std::chrono::nanoseconds::zero()) return current;
    timing.sleep(ctx, std::min<std::chrono::nanoseconds>(deployedPoll, left));
  }
}

void Distributions::assertOfDeployment(const Context& ctx, const ManagedDistribution& distribution,
                                       const std::string& deploymentID,
                                       std::string_view action) const {
  if (belongsToDeployment(Tags(ctx, distribution.ARN), deploymentID)) return;
  throw errorf(
      "CloudFront distribution {} is not tagged {}={} with deployment {}; refusing to {} it",
      distribution.ID, managedByKey, managedByValues[0], deploymentID, action);
}

template <typename Change>
ManagedDistribution Distributions::changeConfig(const Context& ctx, const std::string& id,
                                                const std::string& deploymentID,
                                                std::string_view action, Change change) const {
  ManagedDistribution current = Get(ctx, id);
  assertOfDeployment(ctx, current, deploymentID, action);
  try {
    aws::DistributionConfigVersion version = aws::getDistributionConfig(ctx, client_, id);
    if (!change(version.config)) return current;
    return managed(
        aws::updateDistribution(ctx, client_, id, std::move(version.config), version.etag));
  } catch (const Error& e) {
    throw wrapf(e, "{} CloudFront distribution {}: ", action, id);
  }
}

ManagedDistribution Distributions::SetOriginDomain(const Context& ctx, const std::string& id,
                                                   const std::string& deploymentID,
                                                   const std::string& originDomain) const {
  if (!isDNSName(originDomain)) throw errorf("origin {} is not a DNS name", goQuote(originDomain));
  return changeConfig(ctx, id, deploymentID, "re-point", [&](XmlElement& config) {
    std::string& domain = at(config, "Origins/Items/Origin/DomainName").text;
    if (domain == originDomain) return false;
    domain = originDomain;
    return true;
  });
}

ManagedDistribution Distributions::Disable(const Context& ctx, const std::string& id,
                                           const std::string& deploymentID) const {
  return changeConfig(ctx, id, deploymentID, "disable",
                      [](XmlElement& config) { return setEnabled(config, false); });
}

ManagedDistribution Distributions::Enable(const Context& ctx, const std::string& id,
                                          const std::string& deploymentID) const {
  return changeConfig(ctx, id, deploymentID, "enable",
                      [](XmlElement& config) { return setEnabled(config, true); });
}

DistributionDeletion Distributions::Delete(const Context& ctx, const std::string& id,
                                           const std::string& deploymentID) const {
  ManagedDistribution current;
  try {
    current = managed(aws::getDistribution(ctx, client_, id));
  } catch (const Error& e) {
    if (e.hasFaultCode("NoSuchDistribution")) return DistributionDeletion::AlreadyGone;
    throw wrapf(e, "get CloudFront distribution {}: ", id);
  }
  assertOfDeployment(ctx, current, deploymentID, "delete");
  if (current.Enabled) return DistributionDeletion::WaitingForDisable;
  if (!current.deployed()) return DistributionDeletion::WaitingForDeployment;
  try {
    aws::deleteDistribution(ctx, client_, id, current.ETag);
  } catch (const Error& e) {
    if (e.hasFaultCode("NoSuchDistribution")) return DistributionDeletion::AlreadyGone;
    // Changed between our look and the delete.
    if (e.hasFaultCode("DistributionNotDisabled"))
      return DistributionDeletion::WaitingForDeployment;
    throw wrapf(e, "delete CloudFront distribution {}: ", id);
  }
  return DistributionDeletion::Deleted;
}

}  // namespace vorn
