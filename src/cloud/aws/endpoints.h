// Where each AWS service is reached: the user's configured endpoint URL if
// there is one, else the public regional endpoint.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "cloud/aws/environment.h"
#include "cloud/aws/profiles.h"

namespace vorn::aws {

class EndpointResolver {
 public:
  // Public endpoints only.
  EndpointResolver() = default;

  // Overrides, highest first: AWS_ENDPOINT_URL_<SERVICE> (EC2, SSM, STS,
  // SSO, PRICING, CLOUDWATCH, SERVICE_QUOTAS, CLOUDFRONT), AWS_ENDPOINT_URL, the service's
  // `endpoint_url` in the profile's `services` section, the profile's `endpoint_url`. All are
  // ignored when AWS_IGNORE_CONFIGURED_ENDPOINT_URLS (or the profile's
  // `ignore_configured_endpoint_urls`) is true. `profile` may be null.
  EndpointResolver(const Environment& env, const ConfigSection* profile,
                   const SharedConfig& config);

  // The base URL, without a trailing path, of `service` in `region`.
  // Services go by the names the AWS SDKs give their settings ("ec2",
  // "ssm", "sts", "sso" for the IAM Identity Center portal, "pricing",
  // "cloudwatch", "service_quotas", "cloudfront"), whatever their hosts:
  // "https://ec2.eu-west-1.amazonaws.com", ".amazonaws.com.cn" in China,
  // "https://portal.sso.<region>.amazonaws.com",
  // "https://api.pricing.<region>.amazonaws.com",
  // "https://monitoring.<region>.amazonaws.com", and CloudFront's one
  // "https://cloudfront.amazonaws.com" (in China
  // "https://cloudfront.cn-northwest-1.amazonaws.com.cn"). Throws when the
  // configured URL is not http(s) or, for a public endpoint, when `region`
  // is empty or not a host name label.
  std::string url(std::string_view service, std::string_view region) const;

 private:
  std::string configured(std::string_view service) const;

  bool ignoreConfigured_ = false;
  Environment env_;                                     // the AWS_ENDPOINT_URL* variables
  std::map<std::string, std::string> servicesSection_;  // service -> endpoint_url
  std::string profileURL_;
};

}  // namespace vorn::aws
