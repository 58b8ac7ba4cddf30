// Every action vorn's commands send: EC2's with its own dry run, the other
// services' reads by making them once.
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

// doctor's own quota read is the quota check's.
constexpr std::string_view doctorCommand = "doctor";

// Each action once, with the commands that send it, in the commands' order.
std::vector<std::pair<std::string, std::vector<std::string>>> actionsByCommand() {
  std::vector<std::pair<std::string, std::vector<std::string>>> actions;
  for (const CommandActions& command : commandActions()) {
    if (command.command == doctorCommand) continue;
    for (std::string_view action : command.actions) {
      auto known = std::ranges::find_if(actions, [&](const auto& a) { return a.first == action; });
      if (known == actions.end()) {
        actions.push_back({std::string(action), {std::string(command.command)}});
      } else {
        known->second.emplace_back(command.command);
      }
    }
  }
  return actions;
}

// Why an action is not tried on its own; "" when it is.
std::string notTriedAlone(std::string_view action) {
  if (action == "ec2:CreateTags") {
    return "not checkable on its own: granted through the tags of the creating calls, tried "
           "with them";
  }
  return "";
}

struct PermissionTally {
  std::vector<std::string> refused;
  std::vector<std::string> unanswered;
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
    case ProbeOutcome::Kind::unanswered:
      tally.unanswered.push_back(label);
      tally.notes.push_back(fmt::format("{}: no answer: {}", label, terminalSafe(outcome.detail)));
      return;
  }
}

CheckResult verdictOf(PermissionTally tally) {
  std::string untried = tally.untried == 0 ? "" : fmt::format(", {} not checkable", tally.untried);
  std::string unanswered =
      tally.unanswered.empty() ? "" : fmt::format(", {} unanswered", tally.unanswered.size());
  CheckResult result =
      !tally.refused.empty()
          ? failed("permissions",
                   fmt::format("refused: {}; {} allowed{}{}", fmt::join(tally.refused, ", "),
                               tally.allowed, unanswered, untried),
                   "grant the refused actions: `vorn policy` prints the policy vorn needs, "
                   "ready for aws iam create-policy")
      : !tally.unanswered.empty()
          ? warned("permissions",
                   fmt::format("no answer for {}; {} allowed{}", fmt::join(tally.unanswered, ", "),
                               tally.allowed, untried),
                   "run vorn doctor again; if the same actions go unanswered, check the network "
                   "connection and any AWS_ENDPOINT_URL or proxy setting")
          : passed("permissions", fmt::format("{} actions allowed{}", tally.allowed, untried));
  result.notes = std::move(tally.notes);
  return result;
}

}  // namespace

CheckResult checkPermissions(const Context& ctx, const AWS& aws, Findings& found) {
  ProbeTargets targets;
  try {
    targets = findProbeTargets(ctx, aws, found.vpcID, found.subnetID, found.imageID);
  } catch (const Error& e) {
    rethrowIfInterrupt(e);
    return warned("permissions",
                  fmt::format("could not list vorn's resources to try the actions on: {}",
                              terminalSafe(rootMessage(e))),
                  "run vorn doctor again; if it still fails, check the network connection and "
                  "any AWS_ENDPOINT_URL or proxy setting");
  }
  PermissionTally tally;
  AWS dryRun = aws.dryRun();
  for (const auto& [action, commands] : actionsByCommand()) {
    std::string label = fmt::format("{} ({})", action, fmt::join(commands, ", "));
    if (std::string why = notTriedAlone(action); !why.empty()) {
      record(tally, label, {ProbeOutcome::Kind::untried, why});
      continue;
    }
    record(tally, label, probeAction(ctx, aws, dryRun, action, targets, found));
  }
  return verdictOf(std::move(tally));
}

}  // namespace vorn
