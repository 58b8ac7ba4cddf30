#include "doctor/check.h"

#include <algorithm>

namespace vorn {

CheckResult passed(std::string name, std::string summary) {
  return {std::move(name), CheckStatus::ok, std::move(summary), {}, ""};
}

CheckResult failed(std::string name, std::string summary, std::string fix) {
  return {std::move(name), CheckStatus::failed, std::move(summary), {}, std::move(fix)};
}

CheckResult warned(std::string name, std::string summary, std::string fix) {
  return {std::move(name), CheckStatus::warning, std::move(summary), {}, std::move(fix)};
}

CheckResult skipped(std::string name, std::string reason) {
  return {std::move(name), CheckStatus::skipped, std::move(reason), {}, ""};
}

std::string_view statusName(CheckStatus status) {
  switch (status) {
    case CheckStatus::ok:
      return "ok";
    case CheckStatus::warning:
      return "warning";
    case CheckStatus::failed:
      return "failed";
    case CheckStatus::skipped:
      return "skipped";
  }
  return "failed";
}

bool anyFailed(const std::vector<CheckResult>& results) {
  return std::ranges::any_of(results,
                             [](const CheckResult& r) { return r.status == CheckStatus::failed; });
}

}  // namespace vorn
