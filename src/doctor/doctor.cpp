#include "doctor/doctor.h"

#include <fmt/format.h>

#include "base/terminal_text.h"
#include "doctor/checks.h"

namespace vorn {

namespace {

constexpr const char* afterCredentials = "needs credentials that work";

// The checks that ask the region, each skipped when what it needs failed.
void cloudChecks(const Context& ctx, const AWS& aws, Findings& found,
                 std::vector<CheckResult>& results) {
  if (!found.credentialsWork) {
    for (const char* name : {"region", "network", "image", "permissions", "cloudfront", "quota"}) {
      results.push_back(skipped(name, afterCredentials));
    }
    return;
  }
  results.push_back(checkRegion(ctx, aws, found));
  if (!found.regionUsable) {
    for (const char* name : {"network", "image", "permissions", "cloudfront", "quota"}) {
      results.push_back(skipped(name, "needs an enabled region"));
    }
    return;
  }
  results.push_back(checkNetwork(ctx, aws, found));
  results.push_back(checkImage(ctx, aws, found));
  results.push_back(checkPermissions(ctx, aws, found));
  results.push_back(checkCloudFront(ctx, aws, found));
  results.push_back(checkQuota(ctx, aws));
}

}  // namespace

std::vector<CheckResult> RunChecks(const Context& ctx, const AWS& aws) {
  Findings found;
  std::vector<CheckResult> results;
  results.push_back(checkCredentials(ctx, aws, found));
  results.push_back(checkClock(found));
  cloudChecks(ctx, aws, found, results);
  results.push_back(checkLocalState());
  return results;
}

std::vector<CheckResult> RunDoctor(const Context& ctx, const std::string& region,
                                   const Auth& auth) {
  std::optional<AWS> aws;
  std::vector<CheckResult> results;
  try {
    aws = NewAWS(ctx, region, auth);
  } catch (const Error& e) {
    rethrowIfInterrupt(e);
    results.push_back(failed("credentials", terminalSafe(e.message()),
                             "repair the AWS configuration named above (~/.aws/config, "
                             "~/.aws/credentials), or pick another with --profile"));
  }
  if (aws) return RunChecks(ctx, *aws);
  for (const char* name :
       {"clock", "region", "network", "image", "permissions", "cloudfront", "quota"}) {
    results.push_back(skipped(name, "needs an AWS configuration that loads"));
  }
  results.push_back(checkLocalState());
  return results;
}

}  // namespace vorn
