#pragma once

#include <string_view>

#include "base/error.h"

namespace vorn {

// The error of a command whose work this build does not carry yet.
inline Error notAvailable(std::string_view command) {
  return errorf("{}: not available in this build", command);
}

}  // namespace vorn
