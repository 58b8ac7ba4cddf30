// The record behind creds and status, which need the server's address: a
// record written ahead of its instance gets it from the cloud first.
#pragma once

#include <string>

#include "artifacts/state.h"
#include "base/context.h"

namespace vorn {

// LoadDeployment(id), completed from the cloud (in the record's region, with
// the ambient AWS settings) when it lacks its instance ID or address. Throws
// LoadDeployment's errors, and "deployment <id> has no recorded public IP"
// with the reason in parentheses when there is still no address.
Deployment LoadServedDeployment(const Context& ctx, const std::string& id);

}  // namespace vorn
