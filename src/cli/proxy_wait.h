// The wait for a server's proxy that `up --wait` and `reip --wait` share.
#pragma once

#include "artifacts/state.h"
#include "base/context.h"
#include "base/duration.h"
#include "cloud/session.h"

namespace vorn {

// Waits up to `timeout` for the proxy at the record's address, printing a
// line each time the server's console reports a new provisioning step of
// its current boot. A wait that times out leaves a server that may still be
// installing: the server itself is fine, so it warns and returns. An
// interrupt ends the command, after a word on what stays. A server that
// reports its provisioning failed ends the command with an error; it stays
// for a look at its console.
void waitForProxyOrWarn(const Context& ctx, const AWS& session, const Deployment& record,
                        Duration timeout);

}  // namespace vorn
