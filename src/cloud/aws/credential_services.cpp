/*
 * Connects the chain's two network callbacks to the STS and SSO portal clients over one HTTP
 * client.
 */
#include "cloud/aws/credential_services.h"

#include "cloud/aws/sso_portal.h"
#include "cloud/aws/sts.h"

namespace vorn::aws {

// Each callback holds its own shared_ptr, keeping the client alive; http must not be null.
CredentialServices networkCredentialServices(std::shared_ptr<HttpClient> http) {
  return {[http](const Context& ctx, const AssumeRoleRequest& r) {
            return assumeRole(ctx, *http, r.endpoint, r.region, r.source, r.roleARN, r.sessionName,
                              r.externalID, r.durationSeconds);
          },
          [http](const Context& ctx, const RoleCredentialsRequest& r) {
            return getRoleCredentials(ctx, *http, r.endpoint, r.accessToken, r.accountID,
                                      r.roleName);
          }};
}

}  // namespace vorn::aws
