// Where the credentials come from, and whether AWS takes them.
#include <fmt/format.h>

#include "base/terminal_text.h"
#include "cloud/remedy.h"
#include "doctor/checks.h"

namespace vorn {

namespace {

constexpr const char* credentialsName = "credentials";

CheckResult credentialsRefused(const Error& e, const std::string& source, const Findings& found) {
  const ServiceFault* fault = e.serviceFault();
  std::string code = fault ? fault->code : "";
  if (isUnknownKey(code)) {
    return failed(credentialsName, fmt::format("AWS does not know the access key from {}", source),
                  "the key is mistyped or was deleted: create an access key in the IAM console "
                  "(Users > Security credentials) and store it with `aws configure`");
  }
  if (isRefusedSignature(code) && clockTooFarOff(found)) {
    return failed(credentialsName,
                  fmt::format("AWS refused the signature made with the credentials from {}: this "
                              "computer's clock is off",
                              source),
                  "set this computer's clock right (turn on automatic time setting)");
  }
  if (isRefusedSignature(code) || code == "IncompleteSignature") {
    return failed(credentialsName,
                  fmt::format("the secret access key from {} does not match its key ID", source),
                  "enter the secret that belongs to this access key again (`aws configure`), or "
                  "create a new access key in the IAM console");
  }
  if (code == "ExpiredToken" || code == "ExpiredTokenException" || code == "RequestExpired") {
    return failed(credentialsName, fmt::format("the temporary credentials from {} expired", source),
                  "renew them (`aws sso login` for IAM Identity Center), then run vorn doctor "
                  "again");
  }
  return failed(credentialsName,
                fmt::format("could not ask AWS whom the credentials from {} belong to: {}", source,
                            terminalSafe(rootMessage(e))),
                "check the network connection and any AWS_ENDPOINT_URL or proxy setting");
}

// STS refuses every key in a region the account has not enabled, as it
// refuses an unknown key; us-east-1, always enabled, tells the two apart
// (and the region check then names the region).
CallerIdentity callerIdentity(const Context& ctx, const AWS& aws, Findings& found) {
  try {
    return aws.GetCallerIdentity(ctx, found.clockSkew);
  } catch (const Error& e) {
    const ServiceFault* fault = e.serviceFault();
    if (!fault || fault->code != "InvalidClientTokenId" || aws.Region == alwaysEnabledRegion) {
      throw;
    }
    try {
      return aws.inRegion(alwaysEnabledRegion).GetCallerIdentity(ctx, found.clockSkew);
    } catch (const Error& again) {
      rethrowIfInterrupt(again);
      throw e;
    }
  }
}

}  // namespace

CheckResult checkCredentials(const Context& ctx, const AWS& aws, Findings& found) {
  std::string source = terminalSafe(aws.CredentialSource);
  try {
    CallerIdentity identity = callerIdentity(ctx, aws, found);
    found.credentialsWork = true;
    return passed(credentialsName,
                  fmt::format("{}: account {}, {}", source, terminalSafe(identity.Account),
                              terminalSafe(identity.ARN)));
  } catch (const Error& e) {
    rethrowIfInterrupt(e);
    if (aws.CredentialSource == "none") {
      return failed(credentialsName, fmt::format("none found: {}", terminalSafe(rootMessage(e))),
                    "create an access key in the IAM console (Users > Security credentials), "
                    "then run `aws configure` or set AWS_ACCESS_KEY_ID and "
                    "AWS_SECRET_ACCESS_KEY");
    }
    if (e.is(ErrorKind::credentialsUnavailable)) {
      return failed(credentialsName,
                    fmt::format("{} gave no credentials: {}", source, terminalSafe(rootMessage(e))),
                    "repair that source (for IAM Identity Center: `aws sso login`), or use "
                    "another with --profile");
    }
    return credentialsRefused(e, source, found);
  }
}

std::string rootMessage(const Error& e) {
  if (const ServiceFault* fault = e.serviceFault(); fault && !fault->message.empty()) {
    return fault->code + ": " + fault->message;
  }
  const Error* inner = &e;
  while (inner->cause() != nullptr) inner = inner->cause();
  return inner->message();
}

void rethrowIfInterrupt(const Error& e) {
  if (e.is(ErrorKind::cancelled)) throw e;
}

}  // namespace vorn
