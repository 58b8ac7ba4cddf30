// AWS STS: AssumeRole, temporary credentials for the credential chain's
// role_arn profiles, and GetCallerIdentity, who the credentials are.
#pragma once

#include <string>

#include "base/context.h"
#include "cloud/aws/credentials.h"
#include "cloud/aws/http.h"
#include "cloud/aws/service_client.h"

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

struct CallerIdentity {
  std::string account;
  std::string arn;
  std::string userID;
};

// An STS client for `config` (its endpoint the STS one).
ServiceClient stsClient(ClientConfig config);

// GetCallerIdentity, which needs no permission; throws
// "operation error STS: GetCallerIdentity, ...".
CallerIdentity getCallerIdentity(const Context& ctx, const ServiceClient& sts);

}  // namespace vorn::aws
