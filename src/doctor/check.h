// One line of the set-up checklist: what was checked, how it went, and
// what to do about it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorn {

enum class CheckStatus { ok, warning, failed, skipped };

struct CheckResult {
  std::string name;  // "credentials", "clock", ...
  CheckStatus status = CheckStatus::ok;
  std::string summary;             // the result, or why the check was skipped
  std::vector<std::string> notes;  // further lines, such as each refused action
  std::string fix;                 // what to do; set when failed or warned
};

CheckResult passed(std::string name, std::string summary);
CheckResult failed(std::string name, std::string summary, std::string fix);
CheckResult warned(std::string name, std::string summary, std::string fix);
CheckResult skipped(std::string name, std::string reason);

// "ok", "warning", "failed", "skipped"
std::string_view statusName(CheckStatus status);

bool anyFailed(const std::vector<CheckResult>& results);

}  // namespace vorn
