// The pure rules behind the credentials page: which profiles exist, which
// credentials the environment already offers, and what the form's values
// ask for.
#pragma once

#include <string>
#include <vector>

#include "cloud/aws/environment.h"
#include "cloud/session.h"

namespace vorn {

// The profile names of the shared credentials and config files (where the
// AWS client looks for them), distinct and in byte order; SSO session
// sections are left out. Unreadable files count as empty; without a home
// directory there are none.
std::vector<std::string> awsProfiles(const aws::Environment& env);
std::vector<std::string> awsProfiles();

// A name for the credentials found without typing ("environment variables",
// "profile x (from AWS_PROFILE)", "the default profile in ~/.aws"), or ""
// when there are none.
std::string ambientAuth(const aws::Environment& env, const std::vector<std::string>& profiles);

// The drop-down's options: the ambient choice (or none), then the profiles.
std::vector<std::string> profileOptions(const std::string& ambient,
                                        const std::vector<std::string>& profiles);

// What the form asks for: a picked profile (the first option means none),
// else typed keys, else nothing (the standard resolution). Throws when only
// one key of the pair is given.
Auth authFromForm(const std::vector<std::string>& options, int profileIdx,
                  const std::string& accessKey, const std::string& secretKey,
                  const std::string& sessionTok);

// How the menu names the credentials in use.
std::string credentialLabel(const Auth& auth);

}  // namespace vorn
