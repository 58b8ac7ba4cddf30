// The fetching half of credential_chain.h; planning is in credential_plan.cpp.
#include "cloud/aws/credential_chain.h"

#include "base/error.h"
#include "base/quote.h"
#include "cloud/aws/process_credentials.h"
#include "cloud/aws/sso_token.h"

namespace vorn::aws {

namespace {

// Errors from reading the token pass through without the origin prefix, because the try below
// covers only the portal call.
Credentials fetchSSO(const Context& ctx, const std::string& origin, const SSOSource& sso,
                     const ChainRuntime& runtime) {
  if (runtime.ssoCacheDir.empty())
    throw Error("HOME is not set, so the SSO token cache is unknown");
  SSOToken token =
      readSSOToken(ssoTokenPath(runtime.ssoCacheDir, sso.tokenKey), sso.profile, runtime.now());
  try {
    return runtime.services.getRoleCredentials(
        ctx,
        {runtime.endpoints.url("sso", sso.region), token.accessToken, sso.accountID, sso.roleName});
  } catch (const Error& e) {
    throw wrapf(e, "get IAM Identity Center credentials for {}: ", origin);
  }
}

Credentials fetchSource(const Context& ctx, const CredentialPlan& plan,
                        const ChainRuntime& runtime) {
  // The checks leave ProcessSource as the only alternative by the time std::get runs below, so a
  // new kind of source needs its own branch above that line.
  if (const auto* none = std::get_if<NoSource>(&plan.source))
    throw Error::noCredentials(none->reason);
  if (const auto* keys = std::get_if<Credentials>(&plan.source)) return *keys;
  if (const auto* sso = std::get_if<SSOSource>(&plan.source)) {
    return fetchSSO(ctx, plan.origin, *sso, runtime);
  }
  const auto& process = std::get<ProcessSource>(plan.source);
  try {
    return runCredentialProcess(ctx, process.command, runtime.env);
  } catch (const Error& e) {
    throw wrapf(e, "credential_process of {}: ", plan.origin);
  }
}

Credentials assume(const Context& ctx, const RoleStep& step, const Credentials& source,
                   const ChainRuntime& runtime) {
  try {
    // Thrown inside the try so that the message gains the role and profile prefix. The check sits
    // here because a plan without roles needs no STS region.
    if (runtime.region.empty()) throw Error("no region is configured for STS");
    std::string sessionName = step.sessionName;
    if (sessionName.empty()) {
      // A step without a session name gets one from the runtime's clock in whole seconds: at
      // 1700000000 it is vorn-1700000000.
      auto now = std::chrono::system_clock::to_time_t(runtime.now());
      sessionName = fmt::format("vorn-{}", static_cast<long long>(now));
    }
    return runtime.services.assumeRole(
        ctx, {runtime.endpoints.url("sts", runtime.region), runtime.region, source, step.roleARN,
              sessionName, step.externalID, step.durationSeconds});
  } catch (const Error& e) {
    // Wrapping adds the role and profile but keeps the service fault of the original error, which
    // callers can still inspect.
    throw wrapf(e, "assume role {} for profile {}: ", step.roleARN, goQuote(step.profile));
  }
}

}  // namespace

Credentials fetchCredentials(const Context& ctx, const CredentialPlan& plan,
                             const ChainRuntime& runtime) {
  Credentials credentials = fetchSource(ctx, plan, runtime);
  // Each role is assumed with the result of the step before, so the order of plan.roles matters
  // and only the last role's credentials are returned. The first failure ends the loop by
  // throwing.
  for (const RoleStep& step : plan.roles) credentials = assume(ctx, step, credentials, runtime);
  return credentials;
}

}  // namespace vorn::aws
