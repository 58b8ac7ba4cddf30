// The environment variables that steer the AWS client. They are passed in as
// a value rather than read from the process, so that tests stay hermetic.
#pragma once

#include <map>
#include <string>

namespace vorn::aws {

using Environment = std::map<std::string, std::string>;

// A copy of this process's environment.
Environment processEnvironment();

// The value of `name`, or "" when it is unset.
std::string envValue(const Environment& env, const std::string& name);

// `path` with a leading "~/" replaced by $HOME, as the AWS CLI expands it.
std::string expandHome(const std::string& path, const Environment& env);

}  // namespace vorn::aws
