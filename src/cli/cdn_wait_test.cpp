// The wait of `up --cdn --wait` for the distribution, on the virtual clock.
#include "cli/cdn_wait.h"

#include <gmock/gmock.h>

#include "artifacts/test_fixture.h"
#include "cloud/cloud_test_fixture.h"
#include "cloud/distribution.h"

namespace vorn {
namespace {

using ::testing::HasSubstr;

class CdnWaitTest : public testing::CloudTest {
 protected:
  // A record whose distribution takes ten minutes to deploy.
  Deployment deploying() {
    fake().admin("POST", "config", {{"latencies", {{"distribution_deploy", 600}}}});
    Deployment record = testing::fixtureCdnDeployment();
    ManagedDistribution made = Distributions(session()).Create(
        ctx, {.DeploymentID = record.ID,
              .OriginDomain = "ec2-203-0-113-7.ap-northeast-2.compute.amazonaws.com",
              .OriginPort = 8080,
              .OriginHeaderName = "X-Origin-Token",
              .OriginHeaderValue = record.Secrets->Cdn->OriginToken});
    record.Cdn->DistributionID = made.ID;
    record.Cdn->Domain = made.DomainName;
    return record;
  }

  std::pair<std::string, std::string> wait(const Deployment& record, Duration timeout) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    waitForDistributionOrWarn(ctx, session(), record, timeout);
    std::string err = ::testing::internal::GetCapturedStderr();
    return {::testing::internal::GetCapturedStdout(), err};
  }
};

TEST_F(CdnWaitTest, WaitsUntilDeployedWithinTheTimeout) {
  Deployment record = deploying();
  auto [out, err] = wait(record, std::chrono::minutes(15));
  EXPECT_THAT(out, HasSubstr("    CDN route deployed: " + record.Cdn->Domain + "\n"));
  EXPECT_EQ(err, "");
  EXPECT_GE(time->elapsed, std::chrono::minutes(10));
  EXPECT_LT(time->elapsed, std::chrono::minutes(11)) << "asked every half minute";
}

TEST_F(CdnWaitTest, ATimeoutIsAWarningAndNoWaitForAMissingDistribution) {
  Deployment record = deploying();
  auto [out, err] = wait(record, std::chrono::minutes(2));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("deployed")));
  EXPECT_THAT(err, HasSubstr("warning: CloudFront distribution " + record.Cdn->DistributionID +
                             " is still deploying at the end of the wait"));
  EXPECT_LE(time->elapsed, std::chrono::minutes(2) + std::chrono::seconds(1));

  record.Cdn->DistributionID.clear();
  EXPECT_EQ(wait(record, std::chrono::minutes(2)), std::make_pair(std::string(), std::string()));
}

}  // namespace
}  // namespace vorn
