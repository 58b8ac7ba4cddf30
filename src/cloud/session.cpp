#include "cloud/session.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "base/quote.h"
#include "cloud/aws/aws_config.h"
#include "cloud/aws/credential_services.h"
#include "cloud/aws/curl_http.h"
#include "cloud/ec2_calls.h"
#include "cloud/region_name.h"
#include "cloud/remedy.h"
#include "settings.h"

namespace vorn {

namespace {

template <std::size_t N>
bool oneOf(const std::string& code, const std::array<std::string_view, N>& codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

constexpr std::array<std::string_view, 4> rejectedCodes = {
    "AuthFailure", "InvalidClientTokenId", "SignatureDoesNotMatch", "UnrecognizedClientException"};

}  // namespace

AWS newAWS(const Context&, const std::string& region, const Auth& auth, const aws::Environment& env,
           const aws::Timing& timing) {
  aws::LoadOptions options;
  if (!region.empty()) options.region = region;
  if (!auth.Profile.empty()) options.profile = auth.Profile;
  if (auth.Static()) {
    options.credentials =
        aws::Credentials{auth.AccessKeyID, auth.SecretAccessKey, auth.SessionToken, std::nullopt};
  }
  aws::CurlOptions transport = aws::CurlOptions::fromEnvironment();
  // Every call, credential services' included, so users can find vorn's
  // calls in their audit log.
  transport.userAgent = fmt::format("vorn/{}", settings::version);
  auto http = std::make_shared<aws::CurlHttpClient>(transport);
  aws::ResolvedConfig config;
  std::string ec2Endpoint;
  std::string ssmEndpoint;
  try {
    config = aws::loadAWSConfig(options, env, aws::networkCredentialServices(http));
  } catch (const Error& e) {
    throw wrapf(e, "load AWS config: ");
  }
  if (config.region.empty()) {
    throw errorf("no AWS region configured: pass --region, set AWS_REGION, or configure a profile");
  }
  // Wherever it was set, a name that is no region would become an endpoint
  // host, where EC2's refusal would blame the key.
  try {
    checkRegionName(config.region);
  } catch (const Error& e) {
    throw Error(fmt::format("invalid AWS region {}: ", goQuote(config.region)), e);
  }
  try {
    ec2Endpoint = config.endpoints.url("ec2", config.region);
    ssmEndpoint = config.endpoints.url("ssm", config.region);
  } catch (const Error& e) {
    throw wrapf(e, "load AWS config: ");
  }
  // Both clients share one configuration, one credential cache and one
  // connection pool.
  auto clientConfig = [&](std::string endpoint) {
    aws::ClientConfig c;
    c.endpoint = std::move(endpoint);
    c.region = config.region;
    c.credentials = config.credentials;
    c.http = http;
    c.retry.maxAttempts = config.maxAttempts;
    c.timing = timing;
    return c;
  };
  AWS session;
  session.EC2 = std::make_shared<const aws::Ec2Client>(clientConfig(ec2Endpoint));
  session.SSM = std::make_shared<const aws::SsmClient>(clientConfig(ssmEndpoint));
  session.Region = config.region;
  session.Endpoints = std::make_shared<const aws::EndpointResolver>(config.endpoints);
  session.CredentialSource = config.credentialSource;
  return session;
}

AWS AWS::inRegion(const std::string& region) const {
  auto clientConfig = [&](std::string_view service) {
    aws::ClientConfig c = EC2->config();
    c.endpoint = Endpoints->url(service, region);
    c.region = region;
    return c;
  };
  AWS other = *this;
  other.EC2 = std::make_shared<const aws::Ec2Client>(clientConfig("ec2"));
  other.SSM = std::make_shared<const aws::SsmClient>(clientConfig("ssm"));
  other.Region = region;
  return other;
}

AWS AWS::dryRun() const {
  aws::ClientConfig c = EC2->config();
  c.dryRunChanges = true;
  AWS dry = *this;
  dry.EC2 = std::make_shared<const aws::Ec2Client>(std::move(c));
  return dry;
}

std::vector<std::string> AWS::EnabledRegions(const Context& ctx) const {
  aws::XmlDocument answer =
      ec2Call(*this, ctx, "DescribeRegions", nlohmann::json::object(), "describe regions: ");
  return regionNames(answer);
}

std::vector<std::string> regionNames(const aws::XmlDocument& answer) {
  std::set<std::string> regions;
  for (pugi::xml_node item : aws::xmlSelect(answer.root(), "regionInfo/item")) {
    regions.insert(aws::xmlText(item, "regionName"));
  }
  regions.erase("");
  // An account always has its regions; none would make an empty listing
  // look like "nothing anywhere".
  if (regions.empty()) throw Error("describe regions: the answer names no region");
  return {regions.begin(), regions.end()};
}

AWS NewAWS(const Context& ctx, const std::string& region, const Auth& auth) {
  return newAWS(ctx, region, auth, aws::processEnvironment(), aws::Timing::real());
}

void AWS::ResolveCredentials(const Context& ctx) const {
  if (const aws::CredentialsProvider& credentials = EC2->config().credentials) {
    try {
      credentials(ctx);
    } catch (const Error& e) {
      throw Error::credentialsUnavailable("get credentials: ", e);
    }
  }
}

void AWS::CheckAuth(const Context& ctx) const {
  try {
    EC2->call(ctx, "DescribeAvailabilityZones");
  } catch (const Error& e) {
    // A refusal met while obtaining credentials (STS, the SSO portal) says
    // nothing about these credentials' standing with EC2.
    const ServiceFault* fault =
        e.is(ErrorKind::credentialsUnavailable) ? nullptr : e.serviceFault();
    if (fault != nullptr) {
      if (oneOf(fault->code, rejectedCodes)) {
        throw Error::service(fmt::format("AWS rejected these credentials: {}", fault->message),
                             *fault);
      }
      if (isAccessDenied(fault->code)) {
        throw Error::service(
            fmt::format("these credentials are valid but lack EC2 permissions: {}", fault->message),
            *fault);
      }
      if (fault->code == "OptInRequired") {
        throw Error::service(
            fmt::format("region {} is not enabled for this AWS account; enable it in the console "
                        "or pick another region",
                        Region),
            *fault);
      }
    }
    throw wrapf(e, "could not reach EC2 in {}: ", Region);
  }
}

}  // namespace vorn
