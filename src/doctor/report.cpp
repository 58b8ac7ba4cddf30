#include "doctor/report.h"

#include <algorithm>

#include <fmt/format.h>

namespace vorn {

namespace {

constexpr const char* underName = "        ";

std::string_view statusWord(CheckStatus status) {
  return status == CheckStatus::failed ? "FAILED" : statusName(status);
}

}  // namespace

std::string verdict(const std::vector<CheckResult>& results) {
  auto count = [&](CheckStatus status) {
    return std::ranges::count_if(results, [&](const CheckResult& r) { return r.status == status; });
  };
  auto failures = count(CheckStatus::failed);
  auto warnings = count(CheckStatus::warning);
  if (failures == 0) {
    // A check that could not finish proves nothing either way.
    auto unfinished = warnings + count(CheckStatus::skipped);
    if (unfinished == 0) return "no check failed";
    return fmt::format("{} of {} checks could not finish: see {}", unfinished, results.size(),
                       unfinished == 1 ? "its line" : "their lines");
  }
  std::string line = fmt::format("{} of {} checks failed", failures, results.size());
  if (warnings > 0)
    line += fmt::format(", {} {}", warnings, warnings == 1 ? "warning" : "warnings");
  return line;
}

std::string checklistText(const std::vector<CheckResult>& results) {
  std::string text;
  for (const CheckResult& r : results) {
    text += fmt::format("{:<7} {:<12} {}\n", statusWord(r.status), r.name, r.summary);
    for (const std::string& note : r.notes) text += underName + note + "\n";
    if (!r.fix.empty()) text += fmt::format("{}fix: {}\n", underName, r.fix);
  }
  return text;
}

JsonValue checklistDocument(const std::vector<CheckResult>& results) {
  JsonValue checks = JsonValue::array();
  for (const CheckResult& r : results) {
    JsonValue check = JsonValue::record();
    check.add("name", r.name);
    check.add("status", statusName(r.status));
    check.add("summary", r.summary);
    check.add("notes", JsonValue::array(r.notes));
    check.add("fix", r.fix.empty() ? JsonValue() : JsonValue(r.fix));
    checks.push(std::move(check));
  }
  return checks;
}

}  // namespace vorn
