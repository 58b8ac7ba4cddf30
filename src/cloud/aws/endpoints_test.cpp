#include "cloud/aws/endpoints.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vorn::aws {
namespace {

TEST(Endpoints, PublicDefaults) {
  EndpointResolver resolver;
  EXPECT_EQ(resolver.url("ec2", "eu-west-1"), "https://ec2.eu-west-1.amazonaws.com");
  EXPECT_EQ(resolver.url("ssm", "us-gov-west-1"), "https://ssm.us-gov-west-1.amazonaws.com");
  EXPECT_EQ(resolver.url("sts", "cn-north-1"), "https://sts.cn-north-1.amazonaws.com.cn");
  EXPECT_EQ(resolver.url("sso", "eu-central-1"), "https://portal.sso.eu-central-1.amazonaws.com");
  EXPECT_EQ(resolver.url("pricing", "us-east-1"), "https://api.pricing.us-east-1.amazonaws.com");
  EXPECT_EQ(resolver.url("cloudwatch", "eu-west-1"), "https://monitoring.eu-west-1.amazonaws.com");
  EXPECT_EQ(resolver.url("service_quotas", "eu-west-1"),
            "https://servicequotas.eu-west-1.amazonaws.com");
  EXPECT_EQ(resolver.url("cloudfront", "ap-northeast-2"), "https://cloudfront.amazonaws.com");
  EXPECT_EQ(resolver.url("cloudfront", "cn-north-1"),
            "https://cloudfront.cn-northwest-1.amazonaws.com.cn");
  for (const char* bad : {"", "us-east-1/evil", "a.b", "-x", "us east"}) {
    EXPECT_THROW(resolver.url("ec2", bad), Error) << bad;
  }
}

SharedConfig configWithServices() {
  return mergeSharedConfig(parseConfigFile("[profile p]\n"
                                           "endpoint_url = http://profile\n"
                                           "services = local\n"
                                           "[services local]\n"
                                           "ssm =\n"
                                           "  endpoint_url = http://services-ssm\n"),
                           {});
}

TEST(Endpoints, OverridesInOrder) {
  SharedConfig config = configWithServices();
  const ConfigSection* profile = config.profile("p");
  Environment env{{"AWS_ENDPOINT_URL_EC2", "http://env-ec2"}, {"AWS_ENDPOINT_URL", "http://env"}};

  EndpointResolver all(env, profile, config);
  EXPECT_EQ(all.url("ec2", "r"), "http://env-ec2");
  EXPECT_EQ(all.url("ssm", "r"), "http://env");

  EndpointResolver fromFiles({}, profile, config);
  EXPECT_EQ(fromFiles.url("ssm", "r"), "http://services-ssm");
  EXPECT_EQ(fromFiles.url("sts", "r"), "http://profile");

  EXPECT_EQ(EndpointResolver({{"AWS_ENDPOINT_URL_SSO", "https://sso.test"}}, nullptr, config)
                .url("sso", "eu-west-1"),
            "https://sso.test");
}

// The SDKs' names, not the hosts: AWS_ENDPOINT_URL_MONITORING is nobody's.
TEST(Endpoints, ServicesNamedAsTheSDKsNameThem) {
  SharedConfig config = mergeSharedConfig(parseConfigFile("[profile p]\n"
                                                          "services = local\n"
                                                          "[services local]\n"
                                                          "service_quotas =\n"
                                                          "  endpoint_url = http://quotas\n"
                                                          "cloudfront =\n"
                                                          "  endpoint_url = http://cdn\n"),
                                          {});
  Environment env{{"AWS_ENDPOINT_URL_CLOUDWATCH", "http://metrics"},
                  {"AWS_ENDPOINT_URL_MONITORING", "http://wrong"},
                  {"AWS_ENDPOINT_URL_SERVICEQUOTAS", "http://wrong"}};
  EndpointResolver resolver(env, config.profile("p"), config);
  EXPECT_EQ(resolver.url("cloudwatch", "r"), "http://metrics");
  EXPECT_EQ(resolver.url("service_quotas", "r"), "http://quotas");
  EXPECT_EQ(resolver.url("cloudfront", "r"), "http://cdn");
  EXPECT_EQ(EndpointResolver({{"AWS_ENDPOINT_URL_CLOUDFRONT", "http://edge"}}, nullptr, config)
                .url("cloudfront", "eu-west-1"),
            "http://edge");
}

TEST(Endpoints, IgnoringConfiguredURLs) {
  SharedConfig config = configWithServices();
  Environment env{{"AWS_ENDPOINT_URL", "http://env"},
                  {"AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "TRUE"}};
  EXPECT_EQ(EndpointResolver(env, config.profile("p"), config).url("ec2", "us-east-1"),
            "https://ec2.us-east-1.amazonaws.com");

  config.profiles["p"].values["ignore_configured_endpoint_urls"] = "true";
  EXPECT_EQ(EndpointResolver({}, config.profile("p"), config).url("sts", "us-east-1"),
            "https://sts.us-east-1.amazonaws.com");
  env["AWS_IGNORE_CONFIGURED_ENDPOINT_URLS"] = "false";  // the environment wins over the profile
  EXPECT_EQ(EndpointResolver(env, config.profile("p"), config).url("sts", "us-east-1"),
            "http://env");
}

TEST(Endpoints, RejectsURLsWithoutHTTPScheme) {
  EndpointResolver resolver({{"AWS_ENDPOINT_URL", "file:///etc/passwd"}}, nullptr, {});
  EXPECT_THROW(resolver.url("ec2", "us-east-1"), Error);
}

}  // namespace
}  // namespace vorn::aws
