// How vorn names and tags what it creates in the cloud, and how it
// recognises its own resources again (also those made under its earlier
// name, quillbox) before it removes anything.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

struct Tag {
  std::string Key;
  std::string Value;
};

struct TagSpecification {
  std::string ResourceType;  // "security-group", "key-pair", "instance", "volume"
  std::vector<Tag> Tags;
};

inline constexpr std::string_view managedByKey = "ManagedBy";
inline constexpr std::string_view deploymentIDKey = "VornDeploymentId";
inline constexpr std::string_view legacyDeploymentIDKey = "QuillboxDeploymentId";
// The current value first, then the earlier product name's.
inline constexpr std::array<std::string_view, 2> managedByValues = {"vorn", "quillbox"};

// On an instance that ends itself: when, in RFC 3339 UTC.
inline constexpr std::string_view expiresAtKey = "vorn:expires-at";
// On an instance that caps its own traffic: the month's outbound bytes, in
// decimal.
inline constexpr std::string_view maxTrafficKey = "vorn:max-traffic";
// On an instance with a CDN route, once the distribution exists: its domain,
// which the box reads through the instance metadata.
inline constexpr std::string_view cdnDomainKey = "VornCdnDomain";

// "vorn-<id>": the name of every resource of a deployment.
std::string resourceName(std::string_view deploymentID);

// Name, ManagedBy=vorn, VornDeploymentId and CreatedAt (`now` in UTC, whole
// seconds, "Z"), in that order.
TagSpecification tagSpec(std::string_view rt, std::string_view deploymentID, std::string_view name,
                         std::chrono::system_clock::time_point now);
TagSpecification tagSpec(std::string_view rt, std::string_view deploymentID, std::string_view name);

// Exactly "vorn" or "quillbox"; letter case matters.
bool isOurManagedByValue(std::string_view value);
// True when some tag is ManagedBy with one of our values.
bool hasManagedTag(const std::vector<Tag>& tags);

// The first value of `key`, or "".
std::string tagValue(const std::vector<Tag>& tags, std::string_view key);

// The first VornDeploymentId value; failing that, the last
// QuillboxDeploymentId value; failing that, "".
std::string deploymentIDFromTags(const std::vector<Tag>& tags);

// True when the tags mark a resource as ours and of deployment `deploymentID`
// (never for an empty ID): the test before anything of a deployment is deleted.
bool belongsToDeployment(const std::vector<Tag>& tags, std::string_view deploymentID);

}  // namespace vorn
