// The shared config and credentials files merged into profiles, and the
// choice of profile and region, as the AWS CLI and SDKs make them.
#pragma once

#include <map>
#include <string>

#include "cloud/aws/config_file.h"
#include "cloud/aws/environment.h"

namespace vorn::aws {

struct SharedConfigFiles {
  std::string configPath;       // AWS_CONFIG_FILE, else ~/.aws/config
  std::string credentialsPath;  // AWS_SHARED_CREDENTIALS_FILE, else ~/.aws/credentials
};

SharedConfigFiles sharedConfigFiles(const Environment& env);

struct SharedConfig {
  // By bare name. A profile found in both files holds the keys of both; the
  // credentials file wins a key they share.
  std::map<std::string, ConfigSection> profiles;
  std::map<std::string, ConfigSection> ssoSessions;  // [sso-session x]
  std::map<std::string, ConfigSection> services;     // [services x]

  // The profile named `name`, or null.
  const ConfigSection* profile(const std::string& name) const;
};

// Merges the parsed files. In the config file profiles are "[profile x]" and
// "[default]" ("[profile default]" wins over "[default]"), and other sections
// are ignored; in the credentials file every section is a profile except
// "[profile x]", which is ignored.
SharedConfig mergeSharedConfig(const ConfigSections& config, const ConfigSections& credentials);

// Reads and merges both files. A file that does not exist counts as empty;
// one that exists but cannot be read throws "read <path>: <reason>".
SharedConfig loadSharedConfig(const SharedConfigFiles& files);

struct ProfileChoice {
  enum class From { caller, environment, fallback };
  std::string name;
  From from = From::fallback;

  // True unless "default" was taken because nothing named a profile.
  bool named() const { return from != From::fallback; }
};

// `explicitProfile`, else AWS_PROFILE, else AWS_DEFAULT_PROFILE, else "default".
ProfileChoice chooseProfile(const std::string& explicitProfile, const Environment& env);

// `explicitRegion`, else AWS_REGION, else AWS_DEFAULT_REGION, else the
// profile's `region` (`profile` may be null); "" when none is set.
std::string resolveRegion(const std::string& explicitRegion, const Environment& env,
                          const ConfigSection* profile);

// The attempts each call may make, the first included: AWS_MAX_ATTEMPTS,
// else the profile's `max_attempts`, else `fallback`. An empty variable
// counts as unset. A value that is not a whole number of at least 1 throws
// "<source> must be a whole number of at least 1, got <value>", as the SDKs
// refuse it.
int resolveMaxAttempts(const Environment& env, const ConfigSection* profile, int fallback);

}  // namespace vorn::aws
