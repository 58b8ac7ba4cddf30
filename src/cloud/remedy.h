// What to do next about the failures a set-up explains (no credentials, a
// rejected key, a region not enabled, a missing permission, a quota), told
// from the error's kind and the AWS error code, never from message text
// but where the code alone cannot tell (isUnverifiedCloudFrontAccount).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vorn {

struct Remedy {
  std::string cause;  // one line: what went wrong
  std::string fix;    // one line: what to do about it

  // "cause: ...\nfix: ..." with no final newline.
  std::string text() const;
};

// How far the clocks may differ before AWS refuses a request's signature.
inline constexpr std::chrono::minutes signingTolerance{5};

// Whether AWS answered `code` to a key it does not know, or to a signature
// it refused (a wrong secret, or a clock too far off).
bool isUnknownKey(std::string_view code);
bool isRefusedSignature(std::string_view code);
// Whether AWS answered `code` to an action the caller's policy does not
// allow (each service has its own name for it).
bool isAccessDenied(std::string_view code);

// Whether CloudFront refused a create because AWS has not yet verified the
// account for it, which new accounts must be.
bool isUnverifiedCloudFrontAccount(const ServiceFault& fault);

// For a region the account has not enabled; `which` names it ("region
// ap-east-1").
Remedy regionNotEnabled(std::string_view which);

// The remedy for `e` or anything it wraps; nullopt when the error is not
// one of those a set-up problem explains.
std::optional<Remedy> RemedyFor(const Error& e);

}  // namespace vorn
