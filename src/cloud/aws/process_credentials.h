// Credentials from a profile's `credential_process`: an outside command that
// prints them as JSON, as the AWS CLI runs it.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "cloud/aws/credentials.h"
#include "cloud/aws/environment.h"

namespace vorn::aws {

// Reads the command's output: {"Version": 1, "AccessKeyId", "SecretAccessKey",
// "SessionToken" (optional), "Expiration" (optional, RFC 3339)}. Throws a
// message that names what is wrong and never quotes the output.
Credentials parseProcessCredentials(std::string_view output);

// Runs `command` through /bin/sh -c (one minute at most) and reads its output.
// A non-zero exit throws with the end of the command's standard error.
Credentials runCredentialProcess(const Context& ctx, const std::string& command,
                                 const Environment& env);

}  // namespace vorn::aws
