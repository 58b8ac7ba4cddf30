#include "doctor/report.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(DoctorReport, TextAndVerdict) {
  CheckResult permissions =
      failed("permissions", "refused: ec2:RunInstances (up)", "grant the refused actions");
  permissions.notes = {"ec2:RunInstances (up): refused"};
  std::vector<CheckResult> results = {passed("clock", "within 1s of AWS's clock"), permissions,
                                      warned("quota", "could not read the vCPU quota", "allow it"),
                                      skipped("local state", "because")};
  EXPECT_EQ(checklistText(results),
            "ok      clock        within 1s of AWS's clock\n"
            "FAILED  permissions  refused: ec2:RunInstances (up)\n"
            "        ec2:RunInstances (up): refused\n"
            "        fix: grant the refused actions\n"
            "warning quota        could not read the vCPU quota\n"
            "        fix: allow it\n"
            "skipped local state  because\n");
  EXPECT_EQ(verdict(results), "1 of 4 checks failed, 1 warning");
  EXPECT_EQ(verdict({results[0], results[0]}), "no check failed");
  EXPECT_EQ(verdict({results[0], results[2]}), "1 of 2 checks could not finish: see its line");
  EXPECT_EQ(verdict({results[0], results[2], results[3]}),
            "2 of 3 checks could not finish: see their lines");
  EXPECT_EQ(marshalIndent(checklistDocument({results[0]})),
            "[\n"
            "  {\n"
            "    \"name\": \"clock\",\n"
            "    \"status\": \"ok\",\n"
            "    \"summary\": \"within 1s of AWS's clock\",\n"
            "    \"notes\": [],\n"
            "    \"fix\": null\n"
            "  }\n"
            "]");
}

}  // namespace
}  // namespace vorn
