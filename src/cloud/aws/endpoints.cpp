#include "cloud/aws/endpoints.h"

#include <algorithm>
#include <cctype>

#include "base/error.h"
#include "base/quote.h"

namespace vorn::aws {

namespace {

constexpr std::string_view endpointVariable = "AWS_ENDPOINT_URL";

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

bool isTrue(std::string_view text) {
  std::string value(text);
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value == "true";
}

bool isHostLabel(std::string_view text) {
  return !text.empty() && text.size() <= 63 && text.front() != '-' && text.back() != '-' &&
         std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return std::isalnum(c) != 0 || c == '-'; });
}

std::string publicURL(std::string_view service, std::string_view region) {
  if (!isHostLabel(region)) throw errorf("invalid AWS region {}", goQuote(std::string(region)));
  // One endpoint per partition, whatever the region.
  if (service == "cloudfront") {
    return region.starts_with("cn-") ? "https://cloudfront.cn-northwest-1.amazonaws.com.cn"
                                     : "https://cloudfront.amazonaws.com";
  }
  std::string host = service == "sso"              ? "portal.sso"
                     : service == "pricing"        ? "api.pricing"
                     : service == "cloudwatch"     ? "monitoring"
                     : service == "service_quotas" ? "servicequotas"
                                                   : std::string(service);
  std::string suffix = region.starts_with("cn-") ? "amazonaws.com.cn" : "amazonaws.com";
  return fmt::format("https://{}.{}.{}", host, region, suffix);
}

}  // namespace

EndpointResolver::EndpointResolver(const Environment& env, const ConfigSection* profile,
                                   const SharedConfig& config) {
  std::string ignore = envValue(env, "AWS_IGNORE_CONFIGURED_ENDPOINT_URLS");
  if (ignore.empty() && profile) ignore = profile->value("ignore_configured_endpoint_urls");
  ignoreConfigured_ = isTrue(ignore);
  for (const auto& [name, value] : env) {
    if (name.starts_with(endpointVariable) && !value.empty()) env_[name] = value;
  }
  if (!profile) return;
  profileURL_ = profile->value("endpoint_url");
  auto services = config.services.find(profile->value("services"));
  if (services == config.services.end()) return;
  for (const auto& [service, settings] : services->second.nested) {
    auto url = settings.find("endpoint_url");
    if (url != settings.end() && !url->second.empty()) servicesSection_[service] = url->second;
  }
}

std::string EndpointResolver::configured(std::string_view service) const {
  if (ignoreConfigured_) return "";
  for (const std::string& name :
       {fmt::format("{}_{}", endpointVariable, upper(service)), std::string(endpointVariable)}) {
    if (auto it = env_.find(name); it != env_.end()) return it->second;
  }
  if (auto it = servicesSection_.find(std::string(service)); it != servicesSection_.end()) {
    return it->second;
  }
  return profileURL_;
}

std::string EndpointResolver::url(std::string_view service, std::string_view region) const {
  std::string url = configured(service);
  if (url.empty()) return publicURL(service, region);
  if (!url.starts_with("https://") && !url.starts_with("http://")) {
    throw errorf("endpoint URL {} for {} must begin with https:// or http://", goQuote(url),
                 service);
  }
  return url;
}

}  // namespace vorn::aws
