#include "launch/server_state.h"

#include <fmt/format.h>

#include "base/shell_quote.h"
#include "base/terminal_text.h"

namespace vorn {

namespace {

// Instance IDs and states are the cloud's words, which reach the terminal.
std::string safe(const std::string& text) { return terminalSafe(text, 64); }

// A command about the deployment for the operator to run.
std::string command(const char* verb, const std::string& id) {
  return terminalSafe(fmt::format("'vorn {} {}'", verb, shellQuote(id)));
}

std::string passedExpiry(const ManagedInstance& instance, const Timestamp& now) {
  std::optional<Timestamp> expiry = parseRFC3339(instance.ExpiresAt);
  if (!expiry || expiry->unixSeconds > now.unixSeconds) return "";
  return fmt::format(" (it expired at {})", formatRFC3339(*expiry));
}

}  // namespace

bool ServerState::down() const {
  return !instance || (instance->State != "pending" && instance->State != "running");
}

bool isTerminating(const ManagedInstance& instance) {
  return instance.State == "shutting-down" || instance.State == "terminated";
}

ServerState LookUpServer(const Context& ctx, const AWS& session, const std::string& deploymentID) {
  DeploymentResources found{.Instances = session.DeploymentInstances(ctx, deploymentID)};
  ServerState server;
  if (const ManagedInstance* instance = found.current()) server.instance = *instance;
  if (!server.down()) {
    std::vector<std::string> lines =
        cleanConsole(session.ConsoleOutput(ctx, server.instance->InstanceID));
    server.provisioning = readProvisionReport(lines);
    server.coverSite = readCoverSite(lines);
  }
  return server;
}

std::string downReason(const ServerState& server, const std::string& id, const std::string& region,
                       const Timestamp& now) {
  if (!server.instance) {
    return fmt::format(
        "deployment {} has no instance in {} any more; {} removes what is left of it", safe(id),
        safe(region), command("down", id));
  }
  const ManagedInstance& instance = *server.instance;
  std::string what = fmt::format("instance {} of deployment {} is {}{}", safe(instance.InstanceID),
                                 safe(id), safe(instance.State), passedExpiry(instance, now));
  if (isTerminating(instance)) {
    return fmt::format("{}; {} removes what is left of it", what, command("down", id));
  }
  return fmt::format("{}; {} starts it again at a new address", what, command("reip", id));
}

}  // namespace vorn
