// The IAM Identity Center (SSO) portal's GetRoleCredentials: role
// credentials for a cached access token, for the credential chain's SSO
// profiles.
#pragma once

#include <string>

#include "base/context.h"
#include "cloud/aws/credentials.h"
#include "cloud/aws/http.h"

namespace vorn::aws {

// GET <endpoint>/federation/credentials?role_name=..&account_id=.. with the
// x-amz-sso_bearer_token header, unsigned, with the standard retries.
// `endpoint` is normally "https://portal.sso.<region>.amazonaws.com".
// Returns the role's credentials with their expiry; throws
// "operation error SSO: GetRoleCredentials, ...".
Credentials getRoleCredentials(const Context& ctx, HttpClient& http, const std::string& endpoint,
                               const std::string& accessToken, const std::string& accountID,
                               const std::string& roleName);

}  // namespace vorn::aws
