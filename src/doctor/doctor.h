// `vorn doctor`'s checklist: credentials, clock, region, network, image,
// permissions, quota and local state, in that order. A check that an
// earlier failure makes meaningless is skipped with the reason. Nothing is
// created, changed or billed.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "cloud/session.h"
#include "doctor/check.h"

namespace vorn {

// Opens the session for `region` and `auth` (NewAWS) and runs every check.
// Throws only the run's interrupt.
std::vector<CheckResult> RunDoctor(const Context& ctx, const std::string& region, const Auth& auth);

// Every check on a session already open (the interface's).
std::vector<CheckResult> RunChecks(const Context& ctx, const AWS& aws);

}  // namespace vorn
