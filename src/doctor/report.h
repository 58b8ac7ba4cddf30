// The checklist as the operator reads it and as programs read it.
#pragma once

#include <string>
#include <vector>

#include "base/json_writer.h"
#include "doctor/check.h"

namespace vorn {

// One line per check ("ok      clock        within 1s of AWS's clock"), its
// notes and fix indented under it. The texts are terminal-safe already.
std::string checklistText(const std::vector<CheckResult>& results);

// "no check failed" when every check passed; "2 of 8 checks failed", with
// ", 1 warning" when there are warnings; "1 of 8 checks could not finish:
// see its line" when none failed but some warned or were skipped.
std::string verdict(const std::vector<CheckResult>& results);

// [{"name", "status", "summary", "notes", "fix" (null when none)}], one
// object per check.
JsonValue checklistDocument(const std::vector<CheckResult>& results);

}  // namespace vorn
