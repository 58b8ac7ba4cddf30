// Where credentials come from, decided the way the AWS SDKs decide it, first
// that applies:
//   1. keys given by the caller;
//   2. a profile named by the caller;
//   3. AWS_ACCESS_KEY_ID + AWS_SECRET_ACCESS_KEY (+ AWS_SESSION_TOKEN);
//   4. the profile named by AWS_PROFILE / AWS_DEFAULT_PROFILE, else "default".
// Within a profile: static keys (aws_access_key_id, aws_secret_access_key,
// aws_session_token), then IAM Identity Center (sso_session, or the legacy
// sso_start_url/sso_region; sso_account_id, sso_role_name), then
// credential_process. A profile with role_arn assumes that role with the
// credentials of its source_profile (whose own static keys win over its own
// role), of `credential_source = Environment`, or else of its own source.
//
// Planning reads only the configuration and fails at once on a broken one;
// fetching (running a command, calling STS or the SSO portal) happens when a
// caller first needs the credentials. A source that is named but fails is an
// error that says which and why; the chain never falls through it. No secret
// ever appears in an error message.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/context.h"
#include "cloud/aws/credentials.h"
#include "cloud/aws/endpoints.h"
#include "cloud/aws/environment.h"
#include "cloud/aws/profiles.h"

namespace vorn::aws {

struct AssumeRoleRequest {
  std::string endpoint;  // STS base URL
  std::string region;    // for signing
  Credentials source;
  std::string roleARN;
  std::string sessionName;
  std::string externalID;   // empty: omitted
  int durationSeconds = 0;  // 0: omitted
};

struct RoleCredentialsRequest {
  std::string endpoint;  // IAM Identity Center portal base URL
  std::string accessToken;
  std::string accountID;
  std::string roleName;
};

// The two calls that reach the network, passed in so that the chain can be
// tested without it. `networkCredentialServices` (credential_services.h) binds the real ones.
struct CredentialServices {
  std::function<Credentials(const Context&, const AssumeRoleRequest&)> assumeRole;
  std::function<Credentials(const Context&, const RoleCredentialsRequest&)> getRoleCredentials;
};

// Why there is nothing to fetch; the fetch throws this text.
struct NoSource {
  std::string reason;
};
struct ProcessSource {
  std::string command;
};
struct SSOSource {
  std::string profile;
  std::string startURL;
  std::string region;
  std::string accountID;
  std::string roleName;
  std::string tokenKey;  // the sso-session name, or the start URL of a legacy profile
};
struct RoleStep {
  std::string profile;  // the profile that names the role
  std::string roleARN;
  std::string sessionName;  // empty: one is made up
  std::string externalID;
  int durationSeconds = 0;
};

struct CredentialPlan {
  std::string origin;  // names the first source in messages: "profile \"work\""
  std::variant<NoSource, Credentials, ProcessSource, SSOSource> source;
  std::vector<RoleStep> roles;  // assumed in order, each with the previous credentials
};

// Decides where credentials come from. Throws when the configuration is
// broken: a missing source profile, a cycle of source profiles, half a key
// pair, an incomplete IAM Identity Center setup, an unsupported option.
CredentialPlan planCredentials(const std::optional<Credentials>& callerKeys,
                               const ProfileChoice& profile, const SharedConfig& config,
                               const Environment& env);

// What fetching needs besides the plan.
struct ChainRuntime {
  CredentialServices services;
  EndpointResolver endpoints;
  std::string region;  // of the clients, which STS calls use too
  Environment env;     // the whole environment credential_process runs with
  std::string ssoCacheDir;
  std::function<std::chrono::system_clock::time_point()> now = std::chrono::system_clock::now;
};

// Where the plan's credentials come from, for the operator:
// "environment variables", "profile \"work\" (IAM Identity Center)",
// "profile \"dev\" (access keys), assuming role arn:...", or "none".
std::string describeSource(const CredentialPlan& plan);

// Runs the plan: the first source, then each role in turn.
Credentials fetchCredentials(const Context& ctx, const CredentialPlan& plan,
                             const ChainRuntime& runtime);

}  // namespace vorn::aws
