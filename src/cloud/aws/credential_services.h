// The credential chain's network calls, bound to the real STS and IAM
// Identity Center portal clients.
#pragma once

#include <memory>

#include "cloud/aws/credential_chain.h"
#include "cloud/aws/http.h"

namespace vorn::aws {

// AssumeRole and GetRoleCredentials sent through `http`, which the returned
// functions keep alive.
CredentialServices networkCredentialServices(std::shared_ptr<HttpClient> http);

}  // namespace vorn::aws
