#include "cloud/aws/profiles.h"

#include <charconv>
#include <optional>

#include "base/error.h"
#include "base/files.h"
#include "base/quote.h"

namespace vorn::aws {

namespace {

constexpr std::string_view profilePrefix = "profile ";
constexpr std::string_view ssoSessionPrefix = "sso-session ";
constexpr std::string_view servicesPrefix = "services ";

std::string firstSet(const Environment& env, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::string value = envValue(env, name);
    if (!value.empty()) return value;
  }
  return "";
}

// Keys of `over` replace those of `base`; nested sub-sections are replaced whole.
void overlay(ConfigSection& base, const ConfigSection& over) {
  for (const auto& [key, value] : over.values) {
    base.values[key] = value;
    base.nested.erase(key);
  }
  for (const auto& [key, nested] : over.nested) base.nested[key] = nested;
}

// Shared config files are a few kilobytes; the cap keeps a hostile one
// (AWS_CONFIG_FILE=/dev/zero) from filling memory.
constexpr std::size_t configFileLimit = mebibyte;

ConfigSections parseIfExists(const std::string& path) {
  if (path.empty()) return {};
  auto text = readFileIfExists(path, configFileLimit);
  return text ? parseConfigFile(*text) : ConfigSections{};
}

}  // namespace

SharedConfigFiles sharedConfigFiles(const Environment& env) {
  std::string home = envValue(env, "HOME");
  auto locate = [&](const char* variable, const char* name) {
    std::string path = envValue(env, variable);
    if (!path.empty()) return expandHome(path, env);
    return home.empty() ? std::string() : home + "/.aws/" + name;
  };
  return {locate("AWS_CONFIG_FILE", "config"),
          locate("AWS_SHARED_CREDENTIALS_FILE", "credentials")};
}

const ConfigSection* SharedConfig::profile(const std::string& name) const {
  auto it = profiles.find(name);
  return it == profiles.end() ? nullptr : &it->second;
}

SharedConfig mergeSharedConfig(const ConfigSections& config, const ConfigSections& credentials) {
  SharedConfig merged;
  for (const auto& [header, section] : config) {
    std::string_view name = header;
    if (name.starts_with(profilePrefix)) {
      overlay(merged.profiles[std::string(name.substr(profilePrefix.size()))], section);
    } else if (name.starts_with(ssoSessionPrefix)) {
      merged.ssoSessions[std::string(name.substr(ssoSessionPrefix.size()))] = section;
    } else if (name.starts_with(servicesPrefix)) {
      merged.services[std::string(name.substr(servicesPrefix.size()))] = section;
    }
  }
  if (auto plain = config.find("default");
      plain != config.end() && !config.contains("profile default")) {
    merged.profiles["default"] = plain->second;
  }
  for (const auto& [header, section] : credentials) {
    if (header.starts_with(profilePrefix)) continue;
    overlay(merged.profiles[header], section);
  }
  return merged;
}

SharedConfig loadSharedConfig(const SharedConfigFiles& files) {
  return mergeSharedConfig(parseIfExists(files.configPath), parseIfExists(files.credentialsPath));
}

ProfileChoice chooseProfile(const std::string& explicitProfile, const Environment& env) {
  using From = ProfileChoice::From;
  if (!explicitProfile.empty()) return {explicitProfile, From::caller};
  std::string fromEnv = firstSet(env, {"AWS_PROFILE", "AWS_DEFAULT_PROFILE"});
  if (!fromEnv.empty()) return {fromEnv, From::environment};
  return {"default", From::fallback};
}

std::string resolveRegion(const std::string& explicitRegion, const Environment& env,
                          const ConfigSection* profile) {
  if (!explicitRegion.empty()) return explicitRegion;
  std::string fromEnv = firstSet(env, {"AWS_REGION", "AWS_DEFAULT_REGION"});
  if (!fromEnv.empty()) return fromEnv;
  return profile ? profile->value("region") : "";
}

namespace {

int parseMaxAttempts(const std::string& source, const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1) {
    throw errorf("{} must be a whole number of at least 1, got {}", source, goQuote(text));
  }
  return value;
}

}  // namespace

int resolveMaxAttempts(const Environment& env, const ConfigSection* profile, int fallback) {
  std::string fromEnv = envValue(env, "AWS_MAX_ATTEMPTS");
  if (!fromEnv.empty()) return parseMaxAttempts("AWS_MAX_ATTEMPTS", fromEnv);
  if (profile && profile->has("max_attempts")) {
    return parseMaxAttempts("max_attempts", profile->value("max_attempts"));
  }
  return fallback;
}

}  // namespace vorn::aws
