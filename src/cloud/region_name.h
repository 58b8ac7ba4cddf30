// The form of an AWS region's name, checked before a name reaches an
// endpoint's host, where a wrong one fails as if the key were bad.
#pragma once

#include <string_view>

namespace vorn {

// Lower-case letters in parts joined by dashes, ending in a number:
// "eu-central-1", "us-gov-west-1", "cn-north-1". The form rather than a
// list, since new regions appear.
bool isRegionName(std::string_view name);

// Throws Error "want a region name in lower case, such as eu-central-1"
// unless `name` is one or empty (none given: the environment's region).
void checkRegionName(std::string_view name);

}  // namespace vorn
