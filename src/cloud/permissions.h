// The AWS actions each vorn command can call, and how far IAM lets a tag
// condition confine each one to vorn's own resources. The least-privilege
// policy (`vorn policy`) and the permission checks are both built from it.
#pragma once

#include <string_view>
#include <vector>

namespace vorn {

// How a policy statement can confine an action.
enum class TagScope {
  // No resource-level permissions (the Describe calls): Resource "*".
  anyResource,
  // Resources vorn uses but did not create and does not tag (the Ubuntu
  // image, the subnet, the VPC, the public image parameter).
  untaggedResource,
  // An existing resource: aws:ResourceTag/ManagedBy is vorn (or quillbox).
  ownResource,
  // What the call creates: aws:RequestTag/ManagedBy is vorn and aws:TagKeys
  // only vorn's tag keys.
  newResource,
  // ec2:CreateTags, authorised only as part of a creating call's
  // TagSpecifications (ec2:CreateAction).
  tagOnCreate,
  // ec2:CreateTags on vorn's own instance, of the tag that tells the box its
  // CDN route's domain alone.
  cdnDomainTag,
};

// One part of an action's grant: the resources it covers and their scope.
// RunInstances, for one, creates an instance but uses an image.
struct ActionGrant {
  std::string_view action;  // IAM name: "ec2:RunInstances"
  TagScope scope;
  std::vector<std::string_view> resources;  // ARN patterns; {"*"} for anyResource
};

// A command (or the interface) and the IAM actions it may call, sorted.
struct CommandActions {
  std::string_view command;  // "up", "down", ..., "interface"
  std::vector<std::string_view> actions;
};

// Every command that calls AWS, in the order the usage text names them.
// The interface runs the commands' operations and adds its own check.
const std::vector<CommandActions>& commandActions();

// The grants of every action any command calls, by action.
const std::vector<ActionGrant>& actionGrants();

// The grants of `action` ("ec2:StopInstances"); empty for an action no
// command calls.
std::vector<ActionGrant> grantsOf(std::string_view action);

// The actions of `command` ("logs"); empty for a command that calls no AWS.
std::vector<std::string_view> actionsOf(std::string_view command);

// The tag keys vorn puts on what it creates (aws:TagKeys).
const std::vector<std::string_view>& vornTagKeys();

// The operations whose TagSpecifications make EC2 authorise ec2:CreateTags.
const std::vector<std::string_view>& taggingCreateActions();

}  // namespace vorn
