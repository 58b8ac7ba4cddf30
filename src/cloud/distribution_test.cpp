// A deployment's CloudFront distribution against the fake cloud.
#include "cloud/distribution.h"

#include "cloud/aws/cloudfront.h"
#include "cloud/cloud_test_fixture.h"
#include "cloud/ec2_calls.h"

namespace vorn {
namespace {

using nlohmann::json;
using testing::callCount;
using testing::thrown;

DistributionSpec spec(
    const std::string& origin = "ec2-203-0-113-7.ap-northeast-2.compute.amazonaws.com") {
  return {.DeploymentID = "1a2b3c4d",
          .OriginDomain = origin,
          .OriginPort = 8080,
          .OriginHeaderName = "X-Vorn-Origin",
          .OriginHeaderValue = "s3cr3t-0123456789abcdef"};
}

class DistributionTest : public testing::CloudTest {
 protected:
  Distributions distributions() { return Distributions(session()); }

  json held(const std::string& id) {
    json state = fake().admin("GET", "state");
    for (const json& d : state["distributions"]) {
      if (d["id"] == id) return d;
    }
    return nullptr;
  }

  void deployTakes(int seconds) {
    fake().admin("POST", "config", {{"latencies", {{"distribution_deploy", seconds}}}});
  }
  // Time passes for the client and the fake alike.
  void pass(std::chrono::seconds span) {
    time->elapsed += span;
    fake().admin("POST", "config",
                 {{"clock_skew_seconds",
                   std::chrono::duration_cast<std::chrono::seconds>(time->elapsed).count()}});
  }

  // A distribution made by someone else, with `tags`, through the bare client.
  std::string foreign(const aws::TagPairs& tags, const std::string& reference = "other") {
    DistributionSpec other = spec();
    other.DeploymentID = reference;
    aws::XmlElement config = distributionConfig(other);
    config.children[3].text = resourceName("1a2b3c4d");  // the comment ours would have
    aws::ClientConfig c = serviceConfig(session(), "cloudfront");
    c.region = "us-east-1";
    return aws::createDistributionWithTags(ctx, aws::cloudFrontClient(c), config, tags).id;
  }
};

TEST_F(DistributionTest, CreatesWhatAProxyBehindItNeeds) {
  ManagedDistribution created = distributions().Create(ctx, spec());
  EXPECT_EQ(created.Status, "InProgress");
  EXPECT_TRUE(created.Enabled);
  EXPECT_TRUE(created.DomainName.ends_with(".cloudfront.net")) << created.DomainName;
  EXPECT_FALSE(created.ETag.empty());

  json d = held(created.ID);
  const json& config = d["config"];
  const json& origin = config["Origins"]["Items"][0];
  EXPECT_EQ(origin["DomainName"], spec().OriginDomain);
  EXPECT_EQ(origin["CustomOriginConfig"]["HTTPPort"], 8080);
  EXPECT_EQ(origin["CustomOriginConfig"]["OriginProtocolPolicy"], "http-only");
  EXPECT_EQ(origin["CustomHeaders"]["Items"],
            json({{{"HeaderName", "X-Vorn-Origin"}, {"HeaderValue", "s3cr3t-0123456789abcdef"}}}));
  const json& behaviour = config["DefaultCacheBehavior"];
  EXPECT_EQ(behaviour["ViewerProtocolPolicy"], "https-only");
  EXPECT_EQ(behaviour["AllowedMethods"]["Items"],
            json({"GET", "HEAD", "OPTIONS", "PUT", "PATCH", "POST", "DELETE"}));
  EXPECT_EQ(behaviour["AllowedMethods"]["CachedMethods"]["Items"], json({"GET", "HEAD"}));
  EXPECT_EQ(behaviour["CachePolicyId"], cachingDisabledPolicyID);
  EXPECT_EQ(behaviour["OriginRequestPolicyId"], allViewerExceptHostHeaderPolicyID);
  EXPECT_EQ(behaviour["Compress"], false);
  EXPECT_EQ(config["CallerReference"], "1a2b3c4d");
  EXPECT_EQ(config["Comment"], "vorn-1a2b3c4d");
  EXPECT_EQ(config["PriceClass"], "PriceClass_All");
  EXPECT_EQ(config["HttpVersion"], "http1.1");
  EXPECT_EQ(config["IsIPV6Enabled"], true);
  EXPECT_EQ(d["tags"]["Name"], "vorn-1a2b3c4d");
  EXPECT_EQ(d["tags"]["ManagedBy"], "vorn");
  EXPECT_EQ(d["tags"]["VornDeploymentId"], "1a2b3c4d");
  EXPECT_TRUE(d["tags"].contains("CreatedAt"));
}

TEST_F(DistributionTest, RefusesAnOriginThatIsNoDNSName) {
  for (const char* origin : {"203.0.113.7", "localhost", "a..b", "-a.example", "a.example.", ""}) {
    EXPECT_THROW(distributionConfig(spec(origin)), Error) << origin;
  }
  DistributionSpec header = spec();
  header.OriginHeaderValue = "two words";
  EXPECT_THROW(distributionConfig(header), Error);
  EXPECT_EQ(callCount(fake(), "CreateDistributionWithTags"), 0u);
}

// The whole life: deploy, a new origin, disable, wait for the disable to
// deploy, delete.
TEST_F(DistributionTest, LivesThroughReAddressingAndDelete) {
  deployTakes(600);
  Distributions cdn = distributions();
  ManagedDistribution created = cdn.Create(ctx, spec());
  EXPECT_FALSE(cdn.Get(ctx, created.ID).deployed());
  pass(std::chrono::seconds(601));
  EXPECT_TRUE(cdn.Get(ctx, created.ID).deployed());
  EXPECT_EQ(cdn.Delete(ctx, created.ID, "1a2b3c4d"), DistributionDeletion::WaitingForDisable);

  const std::string moved = "ec2-198-51-100-9.ap-northeast-2.compute.amazonaws.com";
  ManagedDistribution repointed = cdn.SetOriginDomain(ctx, created.ID, "1a2b3c4d", moved);
  EXPECT_EQ(repointed.OriginDomain, moved);
  EXPECT_EQ(repointed.Status, "InProgress");
  EXPECT_NE(repointed.ETag, created.ETag);
  EXPECT_EQ(repointed.DomainName, created.DomainName);
  // What CloudFront filled in went back unchanged beside the new origin.
  EXPECT_EQ(held(created.ID)["config"]["Origins"]["Items"][0]["ConnectionAttempts"], 3);
  cdn.SetOriginDomain(ctx, created.ID, "1a2b3c4d", moved);
  EXPECT_EQ(callCount(fake(), "UpdateDistribution"), 1u) << "an origin already there is no change";

  ManagedDistribution disabled = cdn.Disable(ctx, created.ID, "1a2b3c4d");
  EXPECT_FALSE(disabled.Enabled);
  EXPECT_EQ(cdn.Delete(ctx, created.ID, "1a2b3c4d"), DistributionDeletion::WaitingForDeployment);
  pass(std::chrono::seconds(700));
  EXPECT_EQ(cdn.Delete(ctx, created.ID, "1a2b3c4d"), DistributionDeletion::Deleted);
  EXPECT_TRUE(held(created.ID).is_null());
  EXPECT_EQ(cdn.Delete(ctx, created.ID, "1a2b3c4d"), DistributionDeletion::AlreadyGone);
  EXPECT_EQ(callCount(fake(), "DeleteDistribution"), 1u);
}

// A disable that went no further is undone by an enable; each is a change
// only when it changes something.
TEST_F(DistributionTest, EnablesWhatADisableLeft) {
  Distributions cdn = distributions();
  ManagedDistribution created = cdn.Create(ctx, spec());
  EXPECT_TRUE(cdn.Enable(ctx, created.ID, "1a2b3c4d").Enabled);
  EXPECT_EQ(callCount(fake(), "UpdateDistribution"), 0u);
  cdn.Disable(ctx, created.ID, "1a2b3c4d");
  ManagedDistribution enabled = cdn.Enable(ctx, created.ID, "1a2b3c4d");
  EXPECT_TRUE(enabled.Enabled);
  EXPECT_TRUE(cdn.Get(ctx, created.ID).Enabled);
  EXPECT_EQ(callCount(fake(), "UpdateDistribution"), 2u);
}

// A create whose answer was lost is sent again and finds the first one,
// also after the origin moved in between.
TEST_F(DistributionTest, ARepeatedCreateFindsTheFirst) {
  fake().fault("CreateDistributionWithTags", {{"action", "close_after"}});
  ManagedDistribution first = distributions().Create(ctx, spec());
  EXPECT_EQ(callCount(fake(), "CreateDistributionWithTags"), 2u);
  ASSERT_EQ(fake().admin("GET", "state")["distributions"].size(), 1u);

  ManagedDistribution again = distributions().Create(ctx, spec("ec2-198-51-100-9.example.com"));
  EXPECT_EQ(again.ID, first.ID);
  EXPECT_EQ(fake().admin("GET", "state")["distributions"].size(), 1u);
}

TEST_F(DistributionTest, NeverTouchesADistributionThatIsNotTheDeployments) {
  std::string untagged = foreign({});
  std::string otherDeployment =
      foreign({{"ManagedBy", "vorn"}, {"VornDeploymentId", "9f8e7d6c"}}, "9f8e7d6c");
  Distributions cdn = distributions();
  for (const std::string& id : {untagged, otherDeployment}) {
    SCOPED_TRACE(id);
    for (auto change : std::vector<std::function<void()>>{
             [&] { cdn.SetOriginDomain(ctx, id, "1a2b3c4d", "ec2-1.example.com"); },
             [&] { cdn.Disable(ctx, id, "1a2b3c4d"); }, [&] { cdn.Enable(ctx, id, "1a2b3c4d"); },
             [&] { cdn.Delete(ctx, id, "1a2b3c4d"); }}) {
      Error e = thrown(change);
      EXPECT_TRUE(e.message().starts_with("CloudFront distribution " + id +
                                          " is not tagged "
                                          "ManagedBy=vorn with deployment 1a2b3c4d; refusing"))
          << e.message();
    }
  }
  EXPECT_EQ(callCount(fake(), "UpdateDistribution"), 0u);
  EXPECT_EQ(callCount(fake(), "DeleteDistribution"), 0u);
  // Their comment is ours, their tags are not.
  EXPECT_FALSE(cdn.Find(ctx, "1a2b3c4d").has_value());
}

TEST_F(DistributionTest, FindsTheDeploymentsOnALaterPage) {
  for (int i = 0; i < 100; ++i) fake().seed("distribution", {{"comment", "someone's"}});
  ManagedDistribution ours = distributions().Create(ctx, spec());
  std::optional<ManagedDistribution> found = distributions().Find(ctx, "1a2b3c4d");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->ID, ours.ID);
  EXPECT_EQ(callCount(fake(), "ListDistributions"), 2u);
}

TEST_F(DistributionTest, AnAccountNotYetVerifiedIsRefused) {
  fake().admin("POST", "config", {{"cloudfront_account_verified", false}});
  Error e = thrown([&] { distributions().Create(ctx, spec()); });
  ASSERT_NE(e.serviceFault(), nullptr);
  EXPECT_EQ(e.serviceFault()->code, "AccessDenied");
  EXPECT_EQ(e.serviceFault()->httpStatus, 403);
  EXPECT_NE(e.message().find("Your account must be verified"), std::string::npos) << e.message();
}

}  // namespace
}  // namespace vorn
