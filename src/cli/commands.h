// The command handlers. Each parses its own flags (which may throw
// FlagExit) and throws Error on failure.
#pragma once

#include <string>
#include <vector>

#include "base/context.h"

namespace vorn {

using Args = std::vector<std::string>;

void cmdUp(const Context& ctx, const Args& args);
void cmdList(const Context& ctx, const Args& args);
void cmdCreds(const Context& ctx, const Args& args);
void cmdStatus(const Context& ctx, const Args& args);
void cmdDown(const Context& ctx, const Args& args);
void cmdLogs(const Context& ctx, const Args& args);
void cmdReip(const Context& ctx, const Args& args);
void cmdCdn(const Context& ctx, const Args& args);
void cmdSsh(const Context& ctx, const Args& args);
void cmdSniCheck(const Context& ctx, const Args& args);
void cmdRegions(const Context& ctx, const Args& args);
void cmdDoctor(const Context& ctx, const Args& args);
void cmdUI(const Context& ctx, const Args& args, bool mouse);
void cmdPolicy(const Context& ctx, const Args& args);
void cmdCost(const Context& ctx, const Args& args);
void cmdVersion(const Context& ctx, const Args& args);
void cmdCompletion(const Context& ctx, const Args& args);

}  // namespace vorn
