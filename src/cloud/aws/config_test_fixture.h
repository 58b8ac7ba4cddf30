// Test fixture: a private home with ~/.aws files, an injected environment,
// and network calls that record what they were asked and answer with
// credentials derived from the request, so a test can see the whole chain.
#pragma once

#include <gtest/gtest.h>

#include "base/error.h"
#include "cloud/aws/aws_config.h"
#include "support/error_of.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace vorn::aws::testing {

class ConfigTest : public ::testing::Test {
 protected:
  vorn::testing::TempDir home;
  Environment env{{"HOME", home.path()}, {"PATH", "/usr/bin:/bin"}};
  std::vector<AssumeRoleRequest> roleCalls;
  std::vector<RoleCredentialsRequest> portalCalls;

  void config(const std::string& text) { home.write(".aws/config", text); }
  void credentials(const std::string& text) { home.write(".aws/credentials", text); }

  // Writes the token `aws sso login` would cache for `key`, naming the file
  // by coreutils' sha1sum.
  void cacheSSOToken(const std::string& key, const std::string& accessToken,
                     const std::string& expiresAt) {
    std::string digest = vorn::testing::runTool("sha1sum", key).output.substr(0, 40);
    home.write(".aws/sso/cache/" + digest + ".json",
               R"({"startUrl": "https://corp.awsapps.com/start", "accessToken": ")" + accessToken +
                   R"(", "expiresAt": ")" + expiresAt + R"("})");
  }

  CredentialServices services() {
    return {[this](const Context&, const AssumeRoleRequest& request) {
              roleCalls.push_back(request);
              return Credentials{"assumed:" + request.roleARN, "role-secret", "role-token",
                                 std::chrono::system_clock::now() + std::chrono::hours(1)};
            },
            [this](const Context&, const RoleCredentialsRequest& request) {
              portalCalls.push_back(request);
              return Credentials{"sso:" + request.accountID + ":" + request.roleName, "sso-secret",
                                 "sso-token",
                                 std::chrono::system_clock::now() + std::chrono::hours(1)};
            }};
  }

  ResolvedConfig load(const LoadOptions& options = {}) {
    return loadAWSConfig(options, env, services());
  }
  Credentials fetch(const LoadOptions& options = {}) {
    return load(options).credentials(Context());
  }

  static std::string errorOf(const std::function<void()>& action) {
    return vorn::testing::errorOf(action);
  }
};

}  // namespace vorn::aws::testing
