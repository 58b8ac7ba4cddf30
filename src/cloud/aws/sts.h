// AWS STS AssumeRole: temporary credentials for a role, for the
// credential chain's role_arn profiles.
#pragma once

#include <string>

#include "base/context.h"
#include "cloud/aws/credentials.h"
#include "cloud/aws/http.h"

namespace vorn::aws {

// Calls AssumeRole (query protocol, Version=2011-06-15) at `endpoint`
// ("https://sts.us-east-1.amazonaws.com"), signed with `source` for
// `region`, with the standard retries. `externalID` empty and
// `durationSeconds` 0 leave those parameters out. Returns the role's
// credentials with their expiry; throws "operation error STS: AssumeRole, ...".
Credentials assumeRole(const Context& ctx, HttpClient& http, const std::string& endpoint,
                       const std::string& region, const Credentials& source,
                       const std::string& roleArn, const std::string& sessionName,
                       const std::string& externalID, int durationSeconds);

}  // namespace vorn::aws
