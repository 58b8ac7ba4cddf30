// The one entry point of the AWS configuration: region, credentials and
// endpoints resolved from the caller's options, the environment and the
// shared config and credentials files, the way the AWS CLI resolves them.
// See profiles.h (files, profile, region), credential_chain.h (credentials)
// and endpoints.h (endpoint URLs) for the rules.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cloud/aws/credential_chain.h"
#include "cloud/aws/credentials.h"
#include "cloud/aws/endpoints.h"
#include "cloud/aws/environment.h"
#include "cloud/aws/retry.h"

namespace vorn::aws {

// What the caller fixes; each empty field is left to the standard resolution.
struct LoadOptions {
  std::string region;
  std::string profile;
  std::optional<Credentials> credentials;  // win over every other source
};

struct ResolvedConfig {
  std::string region;            // "" when nothing sets one; the caller decides what that means
  std::string profile;           // the profile whose settings apply
  std::string credentialSource;  // see describeSource
  EndpointResolver endpoints;
  // Attempts per call, the first included (see resolveMaxAttempts).
  int maxAttempts = RetryOptions{}.maxAttempts;
  // Yields the credentials to sign with. The first call fetches them
  // (running credential_process, calling STS or the IAM Identity Center
  // portal), so their errors surface at the first API call; copies share one
  // cache (see credentials_cache.h) and are safe to call from any thread.
  std::function<Credentials(const Context&)> credentials;
};

// Reads the shared files and decides every source; makes no network call and
// runs no command. Throws "failed to get shared config profile, <name>" when
// a profile named by the caller or the environment exists in neither file,
// "read <path>: <reason>" for a file that exists but cannot be read, and a
// message naming the profile and setting for a broken credential setup.
// `services` carries the network calls that credential fetching may need.
ResolvedConfig loadAWSConfig(const LoadOptions& options, const Environment& env,
                             CredentialServices services);

}  // namespace vorn::aws
