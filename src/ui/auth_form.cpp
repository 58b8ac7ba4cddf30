#include "ui/auth_form.h"

#include <set>

#include "base/files.h"
#include "base/strings.h"
#include "cloud/aws/profiles.h"

namespace vorn {

namespace {

// Longer lines end the reading of a file, as a line scanner's limit would.
constexpr std::size_t maxLineBytes = 64 << 10;

// Adds the section names of one shared config or credentials file.
void addProfileNames(const std::string& path, std::set<std::string>& names) {
  std::optional<std::string> text;
  try {
    text = readFileIfExists(path, mebibyte);
  } catch (const Error&) {
    return;  // unreadable files only shorten the list
  }
  if (!text) return;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.size() > maxLineBytes) return;
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    line = trimSpace(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') continue;
    std::string_view name = trimSpace(line.substr(1, line.size() - 2));
    if (name.starts_with("profile ")) name.remove_prefix(8);
    if (name.empty() || name.starts_with("sso-session")) continue;
    names.emplace(name);
  }
}

}  // namespace

std::vector<std::string> awsProfiles(const aws::Environment& env) {
  if (aws::envValue(env, "HOME").empty()) return {};
  aws::SharedConfigFiles files = aws::sharedConfigFiles(env);
  std::set<std::string> names;
  addProfileNames(files.credentialsPath, names);
  addProfileNames(files.configPath, names);
  return {names.begin(), names.end()};
}

std::vector<std::string> awsProfiles() { return awsProfiles(aws::processEnvironment()); }

std::string ambientAuth(const aws::Environment& environment,
                        const std::vector<std::string>& profiles) {
  auto env = [&environment](const char* name) { return aws::envValue(environment, name); };
  if (!env("AWS_ACCESS_KEY_ID").empty() && !env("AWS_SECRET_ACCESS_KEY").empty()) {
    return env("AWS_SESSION_TOKEN").empty() ? "environment variables"
                                            : "environment variables (with a session token)";
  }
  if (std::string profile = env("AWS_PROFILE"); !profile.empty()) {
    return "profile " + profile + " (from AWS_PROFILE)";
  }
  for (const std::string& name : profiles) {
    if (name == "default") return "the default profile in ~/.aws";
  }
  return "";
}

std::vector<std::string> profileOptions(const std::string& ambient,
                                        const std::vector<std::string>& profiles) {
  std::vector<std::string> options;
  options.push_back(ambient.empty() ? "(none - use keys below)" : "(use " + ambient + ")");
  options.insert(options.end(), profiles.begin(), profiles.end());
  return options;
}

Auth authFromForm(const std::vector<std::string>& options, int profileIdx,
                  const std::string& accessKey, const std::string& secretKey,
                  const std::string& sessionTok) {
  if (profileIdx > 0 && static_cast<std::size_t>(profileIdx) < options.size()) {
    return Auth{.Profile = options[static_cast<std::size_t>(profileIdx)]};
  }
  if (accessKey.empty() && secretKey.empty()) return Auth{};
  if (!accessKey.empty() && !secretKey.empty()) {
    return Auth{.AccessKeyID = accessKey, .SecretAccessKey = secretKey, .SessionToken = sessionTok};
  }
  throw Error("both an access key ID and a secret access key are needed");
}

std::string credentialLabel(const Auth& auth) {
  if (!auth.Profile.empty()) return "profile " + auth.Profile;
  if (auth.Static()) return "typed keys";
  return "environment";
}

}  // namespace vorn
