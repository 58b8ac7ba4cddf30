// The message of the vorn::Error that a call throws, for tests that compare
// error texts.
#pragma once

#include <string>

#include "base/error.h"

namespace vorn::testing {

inline std::string errorOf(auto&& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.message();
  }
  return "(no error)";
}

}  // namespace vorn::testing
