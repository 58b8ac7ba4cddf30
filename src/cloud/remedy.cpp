#include "cloud/remedy.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

#include <fmt/format.h>

#include "base/shell_quote.h"

namespace vorn {

namespace {

constexpr std::array<std::string_view, 3> kUnknownKeyCodes = {"AuthFailure", "InvalidClientTokenId",
                                                              "UnrecognizedClientException"};
// SSM's name for EC2's and STS's SignatureDoesNotMatch.
constexpr std::array<std::string_view, 2> kRefusedSignatureCodes = {"SignatureDoesNotMatch",
                                                                    "InvalidSignatureException"};
constexpr std::array<std::string_view, 3> kDeniedCodes = {"UnauthorizedOperation", "AccessDenied",
                                                          "AccessDeniedException"};

bool isAmong(std::string_view code, const auto& codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// " in eu-west-1", or "" when the request named no region.
std::string inRegion(const ServiceFault& fault) {
  return fault.region.empty() ? "" : " in " + fault.region;
}

std::string doctorCommand(const ServiceFault& fault) {
  return fault.region.empty() ? "vorn doctor" : "vorn doctor --region " + shellQuote(fault.region);
}

Remedy unknownKey(const ServiceFault& fault) {
  return {fmt::format("AWS does not know this access key{}: it is mistyped, deactivated or "
                      "deleted, or the region is not enabled for the account",
                      inRegion(fault)),
          fmt::format("check the key with 'aws configure list' or create a new one in the IAM "
                      "console; '{}' tells a disabled region apart",
                      doctorCommand(fault))};
}

Remedy refusedSignature(const ServiceFault& fault) {
  auto skew = std::chrono::abs(fault.clockSkew);
  if (skew > signingTolerance) {
    return {fmt::format("AWS refused the request's signature: this computer's clock is {} "
                        "minutes {} AWS's",
                        std::chrono::round<std::chrono::minutes>(skew).count(),
                        fault.clockSkew > std::chrono::seconds::zero() ? "behind" : "ahead of"),
            "set the clock right (turn on automatic date and time), then try again"};
  }
  return {
      "AWS refused the request's signature: the secret access key does not belong to this "
      "access key ID (the clock agrees with AWS's)",
      "enter the secret access key again with 'aws configure', or create a new access key in "
      "the IAM console"};
}

// The IAM actions that allow a call where they are not the operation's own
// name, as the Service Authorization Reference maps them: a create with
// tags is allowed by the create and the tagging together.
struct DifferentActions {
  std::string_view service, operation, actions;
};
constexpr std::array<DifferentActions, 1> kDifferentActions = {{
    {"cloudfront", "CreateDistributionWithTags",
     "cloudfront:CreateDistribution and cloudfront:TagResource"},
}};

std::string deniedActions(const ServiceFault& fault) {
  if (fault.service.empty() || fault.operation.empty()) return "this action";
  for (const DifferentActions& d : kDifferentActions) {
    if (d.service == fault.service && d.operation == fault.operation) {
      return fmt::format("{}, which {} needs", d.actions, d.operation);
    }
  }
  return fault.service + ":" + fault.operation;
}

Remedy deniedAction(const ServiceFault& fault) {
  return {fmt::format("these credentials are not allowed to call {}", deniedActions(fault)),
          "attach the IAM policy 'vorn policy' prints to this user or role; 'vorn doctor' lists "
          "every action still denied"};
}

// A key or signature refused: the same remedy whether the refusal came
// from the service or from STS while obtaining credentials.
std::optional<Remedy> keyRemedy(const ServiceFault& fault) {
  if (isUnknownKey(fault.code)) return unknownKey(fault);
  if (isRefusedSignature(fault.code)) return refusedSignature(fault);
  return std::nullopt;
}

std::optional<Remedy> serviceRemedy(const ServiceFault& fault) {
  if (auto remedy = keyRemedy(fault)) return remedy;
  if (isUnverifiedCloudFrontAccount(fault)) {
    return Remedy{
        "this AWS account may not create CloudFront distributions yet: \"Your account "
        "must be verified before you can add new CloudFront resources\"",
        "ask AWS Support to verify the account for CloudFront (Support Center, Create "
        "case, Account and billing), then try again"};
  }
  if (isAmong(fault.code, kDeniedCodes)) return deniedAction(fault);
  if (fault.code == "OptInRequired") {
    return regionNotEnabled(fault.region.empty() ? "this region" : "region " + fault.region);
  }
  if (fault.code == "VcpuLimitExceeded") {
    return Remedy{fmt::format("the account's vCPU quota for this instance family{} is used up",
                              inRegion(fault)),
                  "end servers you no longer need ('vorn list --all-regions'), choose a smaller "
                  "instance type, or ask for a higher On-Demand quota in the Service Quotas "
                  "console"};
  }
  if (fault.code == "InsufficientInstanceCapacity") {
    return Remedy{fmt::format("EC2 has no spare capacity for this instance type{} at the moment",
                              inRegion(fault)),
                  "choose another instance type or region, or try again later"};
  }
  if (fault.code == "PendingVerification") {
    return Remedy{"AWS is still verifying this new account, which can take up to 4 hours",
                  "try again once AWS's e-mail says the account is ready; if it takes longer, "
                  "contact AWS Support"};
  }
  return std::nullopt;
}

}  // namespace

bool isUnverifiedCloudFrontAccount(const ServiceFault& fault) {
  // CloudFront gives this refusal the code of a denied action; only its
  // words tell it apart.
  return fault.code == "AccessDenied" && fault.message.starts_with(
                                             "Your account must be verified before you can add new "
                                             "CloudFront resources");
}

bool isUnknownKey(std::string_view code) { return isAmong(code, kUnknownKeyCodes); }

bool isRefusedSignature(std::string_view code) { return isAmong(code, kRefusedSignatureCodes); }

bool isAccessDenied(std::string_view code) { return isAmong(code, kDeniedCodes); }

std::string Remedy::text() const { return "cause: " + cause + "\nfix: " + fix; }

Remedy regionNotEnabled(std::string_view which) {
  return Remedy{fmt::format("{} is not enabled for this AWS account", which),
                "enable it in the AWS console (account menu, Account, AWS Regions) and wait a "
                "few minutes, or choose an enabled region"};
}

std::optional<Remedy> RemedyFor(const Error& e) {
  if (e.is(ErrorKind::noCredentials)) {
    return Remedy{
        "vorn found no AWS credentials to use (environment, ~/.aws/credentials, "
        "~/.aws/config)",
        "create an access key in the IAM console and run 'aws configure', or name a "
        "profile that has one; 'vorn doctor' checks the whole set-up"};
  }
  const ServiceFault* fault = e.serviceFault();
  if (fault == nullptr) return std::nullopt;
  // Other refusals met while obtaining credentials (a role that may not be
  // assumed) are the credential source's, which the message names.
  return e.is(ErrorKind::credentialsUnavailable) ? keyRemedy(*fault) : serviceRemedy(*fault);
}

}  // namespace vorn
