// Every EC2 action up, down, list, logs and reip send, each tried with
// EC2's own dry run.
#include <map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/shell_quote.h"
#include "base/terminal_text.h"
#include "cloud/permissions.h"
#include "doctor/checks.h"
#include "doctor/permission_probes.h"

namespace vorn {

namespace {

constexpr std::string_view checkedCommands[] = {"up", "down", "list", "logs", "reip"};
constexpr std::string_view ec2Prefix = "ec2:";

// Each action once, with the commands that send it, in the commands' order.
std::vector<std::pair<std::string, std::vector<std::string>>> actionsByCommand() {
  std::vector<std::pair<std::string, std::vector<std::string>>> actions;
  for (std::string_view command : checkedCommands) {
    for (std::string_view action : actionsOf(command)) {
      auto known = std::ranges::find_if(actions, [&](const auto& a) { return a.first == action; });
      if (known == actions.end()) {
        actions.push_back({std::string(action), {std::string(command)}});
      } else {
        known->second.emplace_back(command);
      }
    }
  }
  return actions;
}

// Why an action is not tried with a dry run of its own; "" when it is.
std::string notDryRunnable(std::string_view action) {
  if (!action.starts_with(ec2Prefix)) return "not checkable: only EC2 actions have a dry run";
  if (action == "ec2:CreateTags") {
    return "not checkable on its own: granted through the tags of the creating calls, tried "
           "with them";
  }
  return "";
}

struct PermissionTally {
  std::vector<std::string> refused;
  std::vector<std::string> notes;
  int allowed = 0;
  int untried = 0;
};

void record(PermissionTally& tally, const std::string& label, const ProbeOutcome& outcome) {
  switch (outcome.kind) {
    case ProbeOutcome::Kind::allowed:
      ++tally.allowed;
      return;
    case ProbeOutcome::Kind::refused:
      tally.refused.push_back(label);
      tally.notes.push_back(fmt::format("{}: refused", label));
      if (!outcome.detail.empty()) {
        tally.notes.push_back(
            fmt::format("  why: aws sts decode-authorization-message --encoded-message {}",
                        terminalSafe(shellQuote(outcome.detail))));
      }
      return;
    case ProbeOutcome::Kind::untried:
      ++tally.untried;
      tally.notes.push_back(fmt::format("{}: {}", label, terminalSafe(outcome.detail)));
      return;
  }
}

}  // namespace

CheckResult checkPermissions(const Context& ctx, const AWS& aws, const Findings& found) {
  ProbeTargets targets;
  try {
    targets = findProbeTargets(ctx, aws, found.vpcID, found.subnetID, found.imageID);
  } catch (const Error& e) {
    rethrowIfInterrupt(e);
    return failed("permissions",
                  fmt::format("could not list vorn's resources to try the actions on: {}",
                              terminalSafe(rootMessage(e))),
                  "grant the read actions in `vorn policy` (ec2:Describe*), then run vorn doctor "
                  "again");
  }
  PermissionTally tally;
  AWS dryRun = aws.dryRun();
  for (const auto& [action, commands] : actionsByCommand()) {
    std::string label = fmt::format("{} ({})", action, fmt::join(commands, ", "));
    if (std::string why = notDryRunnable(action); !why.empty()) {
      record(tally, label, {ProbeOutcome::Kind::untried, why});
      continue;
    }
    record(tally, label, probeAction(ctx, dryRun, action.substr(ec2Prefix.size()), targets));
  }
  std::string untried = tally.untried == 0 ? "" : fmt::format(", {} not checkable", tally.untried);
  CheckResult result =
      tally.refused.empty()
          ? passed("permissions", fmt::format("{} EC2 actions allowed{}", tally.allowed, untried))
          : failed("permissions",
                   fmt::format("refused: {}; {} allowed{}", fmt::join(tally.refused, ", "),
                               tally.allowed, untried),
                   "grant the refused actions: `vorn policy` prints the policy vorn needs, "
                   "ready for aws iam create-policy");
  result.notes = std::move(tally.notes);
  return result;
}

}  // namespace vorn
