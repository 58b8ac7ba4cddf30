#include "cloud/aws/aws_config.h"

#include <memory>

#include "base/error.h"
#include "cloud/aws/credentials_cache.h"
#include "cloud/aws/profiles.h"

namespace vorn::aws {

ResolvedConfig loadAWSConfig(const LoadOptions& options, const Environment& env,
                             CredentialServices services) {
  SharedConfig config = loadSharedConfig(sharedConfigFiles(env));
  ProfileChoice profile = chooseProfile(options.profile, env);
  const ConfigSection* settings = config.profile(profile.name);
  if (!settings && profile.named()) {
    throw errorf("failed to get shared config profile, {}", profile.name);
  }
  CredentialPlan plan = planCredentials(options.credentials, profile, config, env);

  ResolvedConfig resolved{resolveRegion(options.region, env, settings),
                          profile.name,
                          describeSource(plan),
                          EndpointResolver(env, settings, config),
                          resolveMaxAttempts(env, settings, RetryOptions{}.maxAttempts),
                          nullptr};
  std::string home = envValue(env, "HOME");
  ChainRuntime runtime{std::move(services), resolved.endpoints, resolved.region, env,
                       home.empty() ? "" : home + "/.aws/sso/cache"};
  auto cache = std::make_shared<CredentialsCache>(
      [plan = std::move(plan), runtime = std::move(runtime)](const Context& ctx) {
        return fetchCredentials(ctx, plan, runtime);
      });
  resolved.credentials = [cache](const Context& ctx) { return cache->retrieve(ctx); };
  return resolved;
}

}  // namespace vorn::aws
