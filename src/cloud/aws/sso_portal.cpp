#include "cloud/aws/sso_portal.h"

#include "cloud/aws/json_protocol.h"
#include "cloud/aws/service_client.h"
#include "cloud/aws/timestamps.h"
#include "cloud/aws/url.h"

namespace vorn::aws {

namespace {

const ServiceInfo ssoService{"SSO", "awsssoportal"};

Credentials credentialsFrom(const HttpResponse& response) {
  nlohmann::json body = parseJsonBody(response.body);
  auto role = body.find("roleCredentials");
  if (role == body.end() || !role->is_object()) throw Error("no roleCredentials in the answer");
  auto text = [&](const char* key) {
    auto it = role->find(key);
    return it != role->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  Credentials creds{text("accessKeyId"), text("secretAccessKey"), text("sessionToken"),
                    std::nullopt};
  if (creds.accessKeyID.empty() || creds.secretAccessKey.empty()) {
    throw Error("the answer's roleCredentials lack a key");
  }
  if (auto expiration = role->find("expiration");
      expiration != role->end() && expiration->is_number()) {
    creds.expiration = expiryFromUnixMillis(expiration->get<double>());
  }
  return creds;
}

}  // namespace

Credentials getRoleCredentials(const Context& ctx, HttpClient& http, const std::string& endpoint,
                               const std::string& accessToken, const std::string& accountID,
                               const std::string& roleName) {
  ClientConfig config;
  config.endpoint = endpoint;
  config.http = std::shared_ptr<HttpClient>(std::shared_ptr<HttpClient>(), &http);
  ServiceClient client(ssoService, std::move(config));

  std::string path = "/federation/credentials?account_id=" + uriEncode(accountID) +
                     "&role_name=" + uriEncode(roleName);
  OperationCall call{"GetRoleCredentials",
                     {"GET", client.url(path), {{"x-amz-sso_bearer_token", accessToken}}, ""},
                     parseJsonError,
                     {"InvalidRequestException", "UnauthorizedException",
                      "TooManyRequestsException", "ResourceNotFoundException"}};
  return client.sendAndDecode(ctx, call, credentialsFrom);
}

}  // namespace vorn::aws
