// The planning half of credential_chain.h: configuration in, plan out.
#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/error.h"
#include "base/quote.h"
#include "cloud/aws/credential_chain.h"

namespace vorn::aws {

namespace {

// describeSource recognises profile origins by the leading word and space, so a change to this
// prefix must be made there too.
std::string label(const std::string& profile) { return "profile " + goQuote(profile); }

// Throws when only one half of a key pair is present.
std::optional<Credentials> keyPair(std::string id, std::string secret, std::string token,
                                   const std::string& idName, const std::string& secretName,
                                   const std::string& where) {
  // An empty result means no keys here, which lets the caller try the next source. A session token
  // on its own counts as no keys.
  if (id.empty() && secret.empty()) return std::nullopt;
  if (id.empty() || secret.empty()) {
    throw errorf("{} sets only one of {} and {}", where, idName, secretName);
  }
  // The last field is the expiry, left unset because static keys carry none.
  return Credentials{std::move(id), std::move(secret), std::move(token), std::nullopt};
}

std::optional<Credentials> profileKeys(const ConfigSection& profile, const std::string& name) {
  return keyPair(profile.value("aws_access_key_id"), profile.value("aws_secret_access_key"),
                 profile.value("aws_session_token"), "aws_access_key_id", "aws_secret_access_key",
                 label(name));
}

std::optional<Credentials> environmentKeys(const Environment& env) {
  return keyPair(envValue(env, "AWS_ACCESS_KEY_ID"), envValue(env, "AWS_SECRET_ACCESS_KEY"),
                 envValue(env, "AWS_SESSION_TOKEN"), "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY",
                 "the environment");
}

// One SSO setting is enough to choose SSO. A half-filled profile then fails in ssoSource with a
// list of what is missing, instead of passing on to credential_process.
bool usesSSO(const ConfigSection& profile) {
  for (const char* key :
       {"sso_session", "sso_start_url", "sso_region", "sso_account_id", "sso_role_name"}) {
    if (!profile.value(key).empty()) return true;
  }
  return false;
}

SSOSource ssoSource(const ConfigSection& profile, const std::string& name,
                    const SharedConfig& config) {
  SSOSource sso{name, "", "", profile.value("sso_account_id"), profile.value("sso_role_name"), ""};
  std::string session = profile.value("sso_session");
  // The start URL and region are read from the named session if there is one, else from the
  // profile itself. Account and role come from the profile in both cases.
  const ConfigSection* settings = &profile;
  if (!session.empty()) {
    auto it = config.ssoSessions.find(session);
    if (it == config.ssoSessions.end()) {
      throw errorf("{} names sso_session {}, but there is no [sso-session {}] section", label(name),
                   goQuote(session), session);
    }
    settings = &it->second;
  }
  sso.startURL = settings->value("sso_start_url");
  sso.region = settings->value("sso_region");
  // This key decides the name of the token's cache file: corp for a profile with sso_session =
  // corp, the full start URL for a legacy one.
  sso.tokenKey = session.empty() ? sso.startURL : session;
  // Collects every missing setting before throwing, so that the user can mend them all at once.
  std::vector<std::string> missing;
  for (auto [key, value] : {std::pair{"sso_start_url", sso.startURL},
                            {"sso_region", sso.region},
                            {"sso_account_id", sso.accountID},
                            {"sso_role_name", sso.roleName}}) {
    if (value.empty()) missing.emplace_back(key);
  }
  if (!missing.empty()) {
    throw errorf("{} is missing {} for IAM Identity Center", label(name), fmt::join(missing, ", "));
  }
  return sso;
}

using Source = decltype(CredentialPlan::source);

// The profile's own credentials, roles aside.
std::optional<Source> ownSource(const ConfigSection& profile, const std::string& name,
                                const SharedConfig& config) {
  if (auto keys = profileKeys(profile, name)) return *keys;
  if (usesSSO(profile)) return ssoSource(profile, name, config);
  if (auto command = profile.value("credential_process"); !command.empty()) {
    return ProcessSource{command};
  }
  return std::nullopt;
}

RoleStep roleStep(const ConfigSection& profile, const std::string& name) {
  if (!profile.value("mfa_serial").empty()) {
    throw errorf("{} assumes its role with an MFA code (mfa_serial), which vorn cannot ask for",
                 label(name));
  }
  RoleStep step{name, profile.value("role_arn"), profile.value("role_session_name"),
                profile.value("external_id"), 0};
  std::string duration = profile.value("duration_seconds");
  // An absent duration stays 0, which the request treats as omitted. The whole text must be a
  // number: 1800 passes, 1h leaves the h unread, a value too large for int gives an error code,
  // and 0 or less fails the last test.
  if (!duration.empty()) {
    auto [end, error] =
        std::from_chars(duration.data(), duration.data() + duration.size(), step.durationSeconds);
    if (error != std::errc() || end != duration.data() + duration.size() ||
        step.durationSeconds <= 0) {
      throw errorf("{} has duration_seconds {}, which is not a positive number of seconds",
                   label(name), goQuote(duration));
    }
  }
  return step;
}

// Walks from a profile through its sources by mutual recursion: profile() asks roleSource() for
// the credentials beneath a role, which may call profile() again. One instance serves one plan,
// because visited_ is never cleared, and it holds references, so the configuration and environment
// must outlive it.
class Planner {
 public:
  Planner(const SharedConfig& config, const Environment& env) : config_(config), env_(env) {}

  CredentialPlan profile(const std::string& name, bool topLevel) {
    // The name must exist, since the pointer is not checked here. planCredentials and roleSource
    // both look the profile up before calling.
    const ConfigSection& profile = *config_.profile(name);
    // Recorded before any source is followed, so that a profile further down that points back here
    // is seen as a cycle.
    visited_.push_back(name);
    if (!topLevel) {
      // A source profile's own keys win over its own role, as in the SDKs.
      if (auto keys = profileKeys(profile, name)) return {label(name), *keys, {}};
    }
    if (profile.value("role_arn").empty()) {
      for (const char* key : {"source_profile", "credential_source"}) {
        if (!profile.value(key).empty())
          throw errorf("{} sets {} but no role_arn", label(name), key);
      }
      if (auto source = ownSource(profile, name, config_)) return {label(name), *source, {}};
      // An empty profile chosen directly still gives a plan, and the error waits until credentials
      // are fetched. An empty source profile throws now, as the role that relies on it could never
      // be assumed.
      if (topLevel) return {label(name), NoSource{label(name) + " holds no credentials"}, {}};
      throw errorf("source profile {} holds no credentials", goQuote(name));
    }
    // The source's plan comes back with its own roles already in it, and this role goes on the
    // end. For top -> middle -> proc the list grows from empty to middle, then to middle, top,
    // which is the order of fetching.
    CredentialPlan plan = roleSource(profile, name);
    plan.roles.push_back(roleStep(profile, name));
    return plan;
  }

 private:
  // The credentials with which `name` assumes its role.
  CredentialPlan roleSource(const ConfigSection& profile, const std::string& name) {
    std::string sourceProfile = profile.value("source_profile");
    std::string credentialSource = profile.value("credential_source");
    if (!sourceProfile.empty() && !credentialSource.empty()) {
      throw errorf("{} sets both source_profile and credential_source", label(name));
    }
    // Must come before the cycle test, because visited_ already holds this name and a profile that
    // is its own source would be reported as a cycle.
    if (sourceProfile == name) {
      auto keys = profileKeys(profile, name);
      if (!keys) throw errorf("{} is its own source_profile but holds no keys", label(name));
      return {label(name), *keys, {}};
    }
    if (!sourceProfile.empty()) {
      // With a -> b -> a, visited_ holds a and b when b names a again, so the message reads a -> b
      // -> a. This check also bounds the recursion.
      if (std::ranges::find(visited_, sourceProfile) != visited_.end()) {
        throw errorf("source_profile settings form a cycle: {} -> {}", fmt::join(visited_, " -> "),
                     sourceProfile);
      }
      if (!config_.profile(sourceProfile)) {
        throw errorf("{} names source_profile {}, which does not exist", label(name),
                     goQuote(sourceProfile));
      }
      // Passing false makes the source's static keys win over its role and makes an empty source
      // an error.
      return this->profile(sourceProfile, false);
    }
    if (!credentialSource.empty()) return environmentSource(name, credentialSource);
    if (auto source = ownSource(profile, name, config_)) return {label(name), *source, {}};
    throw errorf("{} sets role_arn but no source_profile, credential_source or keys", label(name));
  }

  CredentialPlan environmentSource(const std::string& name, const std::string& credentialSource) {
    if (credentialSource != "Environment") {
      throw errorf("{} has credential_source {}, which vorn does not support (only Environment)",
                   label(name), goQuote(credentialSource));
    }
    // Half a pair throws inside environmentKeys, so the error below is reached only when both
    // variables are empty or unset.
    auto keys = environmentKeys(env_);
    if (!keys) {
      throw errorf("{} takes its keys from the environment, but AWS_ACCESS_KEY_ID is not set",
                   label(name));
    }
    return {"environment variables", *keys, {}};
  }

  const SharedConfig& config_;
  const Environment& env_;
  std::vector<std::string> visited_;
};

}  // namespace

CredentialPlan planCredentials(const std::optional<Credentials>& callerKeys,
                               const ProfileChoice& profile, const SharedConfig& config,
                               const Environment& env) {
  // The order of these tests is the order of precedence. A profile the caller named goes ahead of
  // environment keys, while one from AWS_PROFILE or the default comes after them.
  if (callerKeys) return {"the given access keys", *callerKeys, {}};
  bool exists = config.profile(profile.name) != nullptr;
  if (profile.from == ProfileChoice::From::caller && exists) {
    return Planner(config, env).profile(profile.name, true);
  }
  if (auto keys = environmentKeys(env)) return {"environment variables", *keys, {}};
  if (exists) return Planner(config, env).profile(profile.name, true);
  return {"no source",
          NoSource{"no AWS credentials found: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, "
                   "or configure a profile in ~/.aws"},
          {}};
}

// Reads only the plan and fetches nothing. The origin gets a suffix for its kind only when it is a
// profile, since the other origins already say what they are.
std::string describeSource(const CredentialPlan& plan) {
  if (std::holds_alternative<NoSource>(plan.source)) return "none";
  std::string text = plan.origin;
  if (plan.origin.starts_with("profile ")) {
    if (std::holds_alternative<SSOSource>(plan.source)) {
      text += " (IAM Identity Center)";
    } else if (std::holds_alternative<ProcessSource>(plan.source)) {
      text += " (credential_process)";
    } else {
      text += " (access keys)";
    }
  }
  // Names only the last role, the identity the caller ends up with, even if others are assumed on
  // the way.
  if (!plan.roles.empty()) text += ", assuming role " + plan.roles.back().roleARN;
  return text;
}

}  // namespace vorn::aws
