// A deployment's CloudFront distribution: a second road to its server that
// keeps its name when the server's address changes. Every change and the
// delete first check the live distribution's tags, as the instances' do,
// and refuse one that is not this deployment's.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/context.h"
#include "cloud/aws/rest_xml.h"
#include "cloud/aws/service_client.h"
#include "cloud/session.h"
#include "cloud/tags.h"

namespace vorn {

// AWS-managed policies, by the IDs CloudFront gives them.
inline constexpr const char* cachingDisabledPolicyID = "4135ea2d-6df8-44a3-9df3-4b5a84be39ad";
inline constexpr const char* allViewerExceptHostHeaderPolicyID =
    "b689b0a8-53d0-40ab-baf2-68738e2966ac";

// What a deployment's distribution is made of.
struct DistributionSpec {
  std::string DeploymentID;
  std::string OriginDomain;  // the instance's public DNS name; CloudFront takes no address
  int OriginPort = 0;        // reached over plain HTTP
  // A header CloudFront adds to every request to the origin, which the
  // server checks, so that only the distribution reaches that port.
  std::string OriginHeaderName;
  std::string OriginHeaderValue;
};

struct ManagedDistribution {
  std::string ID;
  std::string ARN;
  std::string DomainName;  // "d111111abcdef8.cloudfront.net", for good
  std::string Status;      // "InProgress" after each change, then "Deployed"
  bool Enabled = false;
  std::string OriginDomain;  // the first origin's
  std::string ETag;          // the version a change must name

  bool deployed() const { return Status == "Deployed"; }
};

// How far a delete got.
enum class DistributionDeletion {
  Deleted,
  AlreadyGone,           // no such distribution: nothing left to do
  WaitingForDisable,     // still enabled: Disable first
  WaitingForDeployment,  // a change (the disable) is still deploying
};

// What a delete that did not happen waits for, for the operator.
std::string describe(DistributionDeletion deletion);

// The <DistributionConfig> CreateDistributionWithTags sends for `spec`.
// Throws when the origin is not a DNS name or the header is not a header.
aws::XmlElement distributionConfig(const DistributionSpec& spec);

class Distributions {
 public:
  // The session's credentials and retries, against CloudFront's endpoint
  // (global, whatever the session's region). Makes no call.
  explicit Distributions(const AWS& session);

  // Creates the deployment's distribution, enabled and tagged as its other
  // resources are, and returns it (InProgress). Its CallerReference is the
  // deployment ID, so a create repeated after a lost answer gets the same
  // distribution back; also when the origin has changed since, as it stands
  // (SetOriginDomain then moves it).
  ManagedDistribution Create(const Context& ctx, const DistributionSpec& spec) const;

  // The distribution as CloudFront describes it now.
  ManagedDistribution Get(const Context& ctx, const std::string& id) const;
  // Its tags, from ListTagsForResource.
  std::vector<Tag> Tags(const Context& ctx, const std::string& arn) const;
  // The distribution of `deploymentID`, found by its comment and confirmed
  // by its tags, from every page of the account's distributions; nullopt
  // when there is none.
  std::optional<ManagedDistribution> Find(const Context& ctx,
                                          const std::string& deploymentID) const;
  // Find for several deployments at once, from one listing: the
  // distribution of each that has one, by deployment ID.
  std::map<std::string, ManagedDistribution> FindAll(
      const Context& ctx, const std::set<std::string>& deploymentIDs) const;
  // Asks every half minute until the distribution is deployed or `maxWait`
  // has passed, and returns it as CloudFront last described it: deployed or
  // not. The pauses use the session's timing.
  ManagedDistribution WaitForDeployed(const Context& ctx, const std::string& id,
                                      std::chrono::nanoseconds maxWait) const;

  // Whether the account has any distribution, from one item of one page:
  // one it made shows that CloudFront lets it make them.
  bool AccountHasAny(const Context& ctx) const;

  // Points the origin at `originDomain` (a new address after a stop and
  // start) with the current ETag. An origin already there makes no change.
  ManagedDistribution SetOriginDomain(const Context& ctx, const std::string& id,
                                      const std::string& deploymentID,
                                      const std::string& originDomain) const;
  // Disables it, the step before the delete; a disabled one is left alone.
  ManagedDistribution Disable(const Context& ctx, const std::string& id,
                              const std::string& deploymentID) const;
  // Enables it again (after a disable that went no further); an enabled
  // one is left alone.
  ManagedDistribution Enable(const Context& ctx, const std::string& id,
                             const std::string& deploymentID) const;
  // Deletes it once it is disabled and deployed; otherwise deletes nothing
  // and says what it waits for.
  DistributionDeletion Delete(const Context& ctx, const std::string& id,
                              const std::string& deploymentID) const;

 private:
  // Throws unless `distribution` carries our tag and this deployment's ID.
  void assertOfDeployment(const Context& ctx, const ManagedDistribution& distribution,
                          const std::string& deploymentID, std::string_view action) const;
  template <typename Change>
  ManagedDistribution changeConfig(const Context& ctx, const std::string& id,
                                   const std::string& deploymentID, std::string_view action,
                                   Change change) const;

  aws::ServiceClient client_;
};

}  // namespace vorn
