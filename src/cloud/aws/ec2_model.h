// The input shapes of the EC2 operations this client can serialise, as JSON
// text: generated from botocore's service model by scripts/gen-ec2-model
// (add an operation there to support it).
#pragma once

#include <string_view>

namespace vorn::aws {

std::string_view ec2ModelText();

}  // namespace vorn::aws
