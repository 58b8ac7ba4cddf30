#include "cloud/remedy.h"

#include <chrono>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorn {
namespace {

using ::testing::HasSubstr;

Error refusal(std::string code, std::chrono::seconds skew = {}) {
  return Error("list: ", Error::service("api error " + code, {.code = code,
                                                              .service = "ec2",
                                                              .operation = "DescribeKeyPairs",
                                                              .region = "eu-west-1",
                                                              .clockSkew = skew}));
}

TEST(Remedy, EachCodeHasItsCauseAndFix) {
  struct Case {
    std::string code;
    std::string cause;
    std::string fix;
  } cases[] = {
      {"AuthFailure", "does not know this access key in eu-west-1",
       "vorn doctor --region eu-west-1"},
      {"InvalidClientTokenId", "does not know this access key", "IAM console"},
      {"UnrecognizedClientException", "region is not enabled", "aws configure list"},
      {"SignatureDoesNotMatch", "secret access key does not belong", "aws configure"},
      {"InvalidSignatureException", "secret access key does not belong", "aws configure"},
      {"OptInRequired", "region eu-west-1 is not enabled", "AWS Regions"},
      {"UnauthorizedOperation", "not allowed to call ec2:DescribeKeyPairs", "vorn policy"},
      {"AccessDeniedException", "not allowed to call ec2:DescribeKeyPairs", "vorn doctor"},
      {"VcpuLimitExceeded", "vCPU quota", "Service Quotas"},
      {"InsufficientInstanceCapacity", "no spare capacity", "another instance type or region"},
      {"PendingVerification", "up to 4 hours", "try again"},
  };
  for (const Case& c : cases) {
    std::optional<Remedy> remedy = RemedyFor(refusal(c.code));
    ASSERT_TRUE(remedy) << c.code;
    EXPECT_THAT(remedy->cause, HasSubstr(c.cause)) << c.code;
    EXPECT_THAT(remedy->fix, HasSubstr(c.fix)) << c.code;
    EXPECT_EQ(remedy->text(), "cause: " + remedy->cause + "\nfix: " + remedy->fix);
    EXPECT_EQ(remedy->text().find('\n'), remedy->cause.size() + 7) << "one line each";
  }
}

TEST(Remedy, ASignatureRefusedWhileTheClocksDifferBlamesTheClock) {
  using std::chrono::minutes;
  EXPECT_THAT(RemedyFor(refusal("SignatureDoesNotMatch", minutes(7)))->cause,
              HasSubstr("clock is 7 minutes behind AWS's"));
  EXPECT_THAT(RemedyFor(refusal("SignatureDoesNotMatch", -minutes(20)))->cause,
              HasSubstr("clock is 20 minutes ahead of AWS's"));
  EXPECT_THAT(RemedyFor(refusal("SignatureDoesNotMatch", minutes(4)))->cause,
              HasSubstr("secret access key"));
}

// CloudFront refuses an unverified account with the code of a denied action.
TEST(Remedy, AnUnverifiedAccountIsToldApartFromADeniedAction) {
  auto refused = [](std::string message) {
    return Error::service("api error AccessDenied", {.code = "AccessDenied",
                                                     .message = std::move(message),
                                                     .service = "cloudfront",
                                                     .operation = "CreateDistributionWithTags"});
  };
  std::optional<Remedy> unverified =
      RemedyFor(refused("Your account must be verified before you can add new CloudFront "
                        "resources. To verify your account, please contact AWS Support."));
  ASSERT_TRUE(unverified);
  EXPECT_THAT(unverified->cause, HasSubstr("may not create CloudFront distributions yet"));
  EXPECT_THAT(unverified->fix, HasSubstr("AWS Support"));
  EXPECT_THAT(RemedyFor(refused("User is not authorized"))->cause,
              HasSubstr("not allowed to call cloudfront:CreateDistribution and "));
}

// A policy names IAM actions, which are not always the operation's name.
TEST(Remedy, ADeniedCallNamesTheIAMActionsThatAllowIt) {
  struct Case {
    std::string service, operation, actions;
  } cases[] = {
      {"cloudfront", "CreateDistributionWithTags",
       "cloudfront:CreateDistribution and cloudfront:TagResource, which "
       "CreateDistributionWithTags needs"},
      {"cloudfront", "UpdateDistribution", "cloudfront:UpdateDistribution"},
      {"ec2", "CreateDistributionWithTags", "ec2:CreateDistributionWithTags"},
      {"ec2", "RunInstances", "ec2:RunInstances"},
      {"", "", "this action"},
  };
  for (const Case& c : cases) {
    Error denied =
        Error::service("api error AccessDenied",
                       {.code = "AccessDenied", .service = c.service, .operation = c.operation});
    EXPECT_EQ(RemedyFor(denied)->cause, "these credentials are not allowed to call " + c.actions)
        << c.operation;
  }
}

TEST(Remedy, OnlySetUpProblemsHaveOne) {
  EXPECT_FALSE(RemedyFor(Error("plain")));
  EXPECT_FALSE(RemedyFor(refusal("InvalidParameterValue")));
  EXPECT_FALSE(RemedyFor(Error::cancelled()));
  // Obtaining credentials: a missing source and an unknown source key have
  // remedies; a role that may not be assumed is the source's own message.
  EXPECT_THAT(
      RemedyFor(Error::credentialsUnavailable("get credentials: ", Error::noCredentials("none")))
          ->fix,
      HasSubstr("aws configure"));
  EXPECT_TRUE(RemedyFor(Error::credentialsUnavailable("", refusal("InvalidClientTokenId"))));
  EXPECT_FALSE(RemedyFor(Error::credentialsUnavailable("", refusal("AccessDenied"))));
}

}  // namespace
}  // namespace vorn
