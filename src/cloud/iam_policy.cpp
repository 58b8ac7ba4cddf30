#include "cloud/iam_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/permissions.h"
#include "cloud/tags.h"

namespace vorn {

namespace {

constexpr std::array kScopes = {TagScope::anyResource, TagScope::untaggedResource,
                                TagScope::ownResource, TagScope::newResource,
                                TagScope::tagOnCreate, TagScope::cdnDomainTag};

std::string_view scopeWord(TagScope scope) {
  switch (scope) {
    case TagScope::anyResource:
      return "Describe";
    case TagScope::untaggedResource:
      return "UseUntagged";
    case TagScope::ownResource:
      return "OwnResources";
    case TagScope::newResource:
      return "CreateTagged";
    case TagScope::tagOnCreate:
      return "TagOnCreate";
    case TagScope::cdnDomainTag:
      return "TagCdnDomain";
  }
  return "";
}

std::string statementID(std::string_view command, TagScope scope) {
  std::string id(command);
  id[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(id[0])));
  return id + std::string(scopeWord(scope));
}

JsonValue texts(const std::vector<std::string_view>& values) {
  JsonValue array = JsonValue::array();
  for (std::string_view value : values) array.push(value);
  return array;
}

void addOnce(std::vector<std::string_view>& into, std::string_view value) {
  if (std::find(into.begin(), into.end(), value) == into.end()) into.push_back(value);
}

JsonValue ownedByVorn() {
  JsonValue values = JsonValue::array();
  for (std::string_view value : managedByValues) values.push(value);
  return JsonValue::object().add("aws:ResourceTag/" + std::string(managedByKey), values);
}

JsonValue requestTaggedByVorn() {
  return JsonValue::object().add("aws:RequestTag/" + std::string(managedByKey), managedByValues[0]);
}

// The creating calls among `actions` ("RunInstances"), for ec2:CreateAction.
std::vector<std::string_view> creatingCalls(const std::vector<std::string_view>& actions) {
  std::vector<std::string_view> calls;
  for (std::string_view call : taggingCreateActions()) {
    if (std::find(actions.begin(), actions.end(), "ec2:" + std::string(call)) != actions.end()) {
      calls.push_back(call);
    }
  }
  return calls;
}

// The condition of a statement of `scope` for a command calling `actions`;
// null for none.
JsonValue condition(TagScope scope, const std::vector<std::string_view>& actions) {
  switch (scope) {
    case TagScope::anyResource:
    case TagScope::untaggedResource:
      return nullptr;
    case TagScope::ownResource:
      return JsonValue::object().add("StringEquals", ownedByVorn());
    case TagScope::newResource:
      return JsonValue::object()
          .add("StringEquals", requestTaggedByVorn())
          .add("ForAllValues:StringEquals",
               JsonValue::object().add("aws:TagKeys", texts(vornTagKeys())));
    case TagScope::tagOnCreate:
      return JsonValue::object().add(
          "StringEquals",
          requestTaggedByVorn().add("ec2:CreateAction", texts(creatingCalls(actions))));
    case TagScope::cdnDomainTag:
      return JsonValue::object()
          .add("StringEquals", ownedByVorn())
          .add("ForAllValues:StringEquals",
               JsonValue::object().add("aws:TagKeys", texts({cdnDomainKey})));
  }
  return nullptr;
}

void addStatements(JsonValue& statements, const CommandActions& command) {
  for (TagScope scope : kScopes) {
    std::vector<std::string_view> actions;
    std::vector<std::string_view> resources;
    for (std::string_view action : command.actions) {
      for (const ActionGrant& grant : grantsOf(action)) {
        if (grant.scope != scope) continue;
        addOnce(actions, action);
        for (std::string_view resource : grant.resources) addOnce(resources, resource);
      }
    }
    if (actions.empty()) continue;
    JsonValue statement = JsonValue::record()
                              .add("Sid", statementID(command.command, scope))
                              .add("Effect", "Allow")
                              .add("Action", texts(actions));
    if (resources.size() == 1) {
      statement.add("Resource", resources.front());
    } else {
      statement.add("Resource", texts(resources));
    }
    JsonValue when = condition(scope, command.actions);
    if (!when.isEmpty()) statement.add("Condition", std::move(when));
    statements.push(std::move(statement));
  }
}

}  // namespace

JsonValue LeastPrivilegePolicy() {
  JsonValue statements = JsonValue::array();
  for (const CommandActions& command : commandActions()) addStatements(statements, command);
  return JsonValue::record().add("Version", "2012-10-17").add("Statement", std::move(statements));
}

}  // namespace vorn
