#include "cloud/aws/process_credentials.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/terminal_text.h"
#include "cloud/aws/shell_command.h"
#include "cloud/aws/timestamps.h"

namespace vorn::aws {

namespace {

constexpr auto processTimeout = std::chrono::minutes(1);
// Enough of standard error to explain a failure without flooding the screen.
constexpr std::size_t errorTail = 512;

std::string requiredText(const nlohmann::json& document, const char* key) {
  auto it = document.find(key);
  if (it == document.end() || it->is_null()) throw errorf("output lacks {}", key);
  if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
    throw errorf("{} in the output is not a non-empty string", key);
  }
  return it->get<std::string>();
}

// The end of what the command wrote to standard error, safe to print.
std::string tidyErrors(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.size() > errorTail) return "..." + terminalSafe(text.substr(text.size() - errorTail));
  return terminalSafe(text);
}

}  // namespace

Credentials parseProcessCredentials(std::string_view output) {
  // The parser's own messages quote the input, which holds secrets.
  nlohmann::json document = nlohmann::json::parse(output, nullptr, false);
  if (document.is_discarded() || !document.is_object()) throw errorf("output is not a JSON object");
  auto version = document.find("Version");
  if (version == document.end()) throw errorf("output lacks Version (expected 1)");
  if (!version->is_number_integer()) throw errorf("Version in the output is not a number");
  if (version->get<long long>() != 1) {
    throw errorf("unsupported Version {} (expected 1)", version->get<long long>());
  }
  Credentials credentials;
  credentials.accessKeyID = requiredText(document, "AccessKeyId");
  credentials.secretAccessKey = requiredText(document, "SecretAccessKey");
  if (auto token = document.find("SessionToken"); token != document.end() && !token->is_null()) {
    if (!token->is_string()) throw errorf("SessionToken in the output is not a string");
    credentials.sessionToken = token->get<std::string>();
  }
  if (auto expiration = document.find("Expiration");
      expiration != document.end() && !expiration->is_null()) {
    auto when = expiration->is_string()
                    ? parseISO8601Expiry(expiration->get_ref<const std::string&>())
                    : std::nullopt;
    if (!when) throw errorf("Expiration in the output is not an RFC 3339 time");
    credentials.expiration = when;
  }
  return credentials;
}

Credentials runCredentialProcess(const Context& ctx, const std::string& command,
                                 const Environment& env) {
  CommandResult result = runShellCommand(ctx, command, env, processTimeout);
  if (result.exitStatus != 0) {
    std::string errors = tidyErrors(std::move(result.errors));
    throw errorf("command exited with status {}{}{}", result.exitStatus, errors.empty() ? "" : ": ",
                 errors);
  }
  return parseProcessCredentials(result.output);
}

}  // namespace vorn::aws
