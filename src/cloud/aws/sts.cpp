#include "cloud/aws/sts.h"

#include "cloud/aws/query.h"
#include "cloud/aws/service_client.h"
#include "cloud/aws/xml.h"

namespace vorn::aws {

namespace {

const ServiceInfo stsService{"STS", "sts"};

// Reads AssumeRoleResult/Credentials; throws what is missing.
Credentials assumedRoleCredentials(const HttpResponse& response) {
  XmlDocument doc = XmlDocument::parse(response.body);
  auto found = xmlSelect(doc.root(), "AssumeRoleResult/Credentials");
  if (found.empty()) throw Error("no Credentials in the answer");
  pugi::xml_node node = found.front();
  Credentials creds{xmlText(node, "AccessKeyId"), xmlText(node, "SecretAccessKey"),
                    xmlText(node, "SessionToken"), std::nullopt};
  if (creds.accessKeyID.empty() || creds.secretAccessKey.empty()) {
    throw Error("the answer's Credentials lack a key");
  }
  std::string expiration = xmlText(node, "Expiration");
  if (!expiration.empty()) {
    creds.expiration = parseISO8601Expiry(expiration);
    if (!creds.expiration) throw errorf("unreadable Expiration {}", expiration);
  }
  return creds;
}

}  // namespace

Credentials assumeRole(const Context& ctx, HttpClient& http, const std::string& endpoint,
                       const std::string& region, const Credentials& source,
                       const std::string& roleArn, const std::string& sessionName,
                       const std::string& externalID, int durationSeconds) {
  ClientConfig config;
  config.endpoint = endpoint;
  config.region = region;
  config.credentials = [source](const Context&) { return source; };
  config.http = std::shared_ptr<HttpClient>(std::shared_ptr<HttpClient>(), &http);
  ServiceClient client(stsService, std::move(config));

  FormParams params = {{"Action", "AssumeRole"},
                       {"Version", "2011-06-15"},
                       {"RoleArn", roleArn},
                       {"RoleSessionName", sessionName}};
  if (!externalID.empty()) params.emplace_back("ExternalId", externalID);
  if (durationSeconds != 0) params.emplace_back("DurationSeconds", std::to_string(durationSeconds));
  OperationCall call{"AssumeRole",
                     formRequest(client.url("/"), std::move(params)),
                     parseXmlError,
                     {"MalformedPolicyDocument", "PackedPolicyTooLarge", "RegionDisabledException",
                      "ExpiredTokenException"}};
  return client.sendAndDecode(ctx, call, assumedRoleCredentials);
}

ServiceClient stsClient(ClientConfig config) { return {stsService, std::move(config)}; }

CallerIdentity getCallerIdentity(const Context& ctx, const ServiceClient& sts) {
  OperationCall call{
      "GetCallerIdentity",
      formRequest(sts.url("/"), {{"Action", "GetCallerIdentity"}, {"Version", "2011-06-15"}}),
      parseXmlError,
      {}};
  return sts.sendAndDecode(ctx, call, [](const HttpResponse& response) {
    XmlDocument doc = XmlDocument::parse(response.body);
    auto found = xmlSelect(doc.root(), "GetCallerIdentityResult");
    if (found.empty()) throw Error("no GetCallerIdentityResult in the answer");
    pugi::xml_node result = found.front();
    return CallerIdentity{xmlText(result, "Account"), xmlText(result, "Arn"),
                          xmlText(result, "UserId")};
  });
}

}  // namespace vorn::aws
