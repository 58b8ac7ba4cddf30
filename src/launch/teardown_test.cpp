// Launch and Teardown against the fake cloud on virtual time, for the paths
// whose pauses (a group's deletion retried for a minute) end-to-end tests
// cannot afford.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/files.h"
#include "cloud/cloud_test_fixture.h"
#include "cloud/distribution.h"
#include "launch/launch.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using nlohmann::json;
using std::chrono::minutes;
using testing::thrown;

class TeardownTest : public testing::CloudTest {
 protected:
  bool exists(const char* kind, const std::string& field, const std::string& value) {
    json region = fake().region();
    for (const json& item : region[kind]) {
      if (item[field] == value) return true;
    }
    return false;
  }

  // The group is held by an instance, as EC2 says while one uses it.
  void groupInUse() {
    fake().fault("DeleteSecurityGroup", {{"code", "DependencyViolation"}, {"times", nullptr}});
  }

  // A launched deployment with a CDN route whose changes take `deploy` to
  // deploy.
  Deployment cdnDeployment(std::chrono::seconds deploy) {
    fake().admin("POST", "config", {{"latencies", {{"distribution_deploy", deploy.count()}}}});
    Deployment record =
        Launch(ctx, session(), PlanLaunch(DefaultLaunchOptions(), session().Region)).record;
    ManagedDistribution made = Distributions(session()).Create(
        ctx, {.DeploymentID = record.ID,
              .OriginDomain = "ec2-203-0-113-7.ap-northeast-2.compute.amazonaws.com",
              .OriginPort = cdnOriginPort,
              .OriginHeaderName = std::string(cdnOriginHeader),
              .OriginHeaderValue = "token"});
    record.Cdn = CdnRoute{.DistributionID = made.ID, .Domain = made.DomainName};
    record.Save();
    return record;
  }

  // The fake's distributions: enabled or not, by ID.
  std::map<std::string, bool> distributions() {
    std::map<std::string, bool> enabled;
    json state = fake().admin("GET", "state");
    for (const json& d : state["distributions"]) {
      enabled[d["id"]] = d["config"]["Enabled"];
    }
    return enabled;
  }

  std::chrono::nanoseconds slept() {
    std::chrono::nanoseconds total{0};
    for (auto pause : time->sleeps) total += pause;
    return total;
  }

  testing::TempDir temp;
  testing::ScopedHome home{temp.path()};
  std::vector<std::string> progress;
  Progress report{[this](const std::string& line) { progress.push_back(line); }};
};

TEST_F(TeardownTest, AGroupInUseKeepsTheKeyPairKeyFileAndRecordForTheNextRun) {
  Deployment record =
      Launch(ctx, session(), PlanLaunch(DefaultLaunchOptions(), session().Region)).record;
  groupInUse();
  std::string id = record.ID;
  ManagedInstance target{.DeploymentID = id, .InstanceID = record.InstanceID};
  EXPECT_EQ(thrown([&] { Teardown(ctx, session(), target, minutes(10), false, report); }).message(),
            "security group " + record.SecurityGroupID + ", key pair vorn-" + id +
                " remain of deployment " + id + "; run 'vorn down " + id + "' again");
  EXPECT_TRUE(exists("key_pairs", "name", "vorn-" + id));
  EXPECT_TRUE(testing::callCount(fake(), "DeleteKeyPair") == 0);
  EXPECT_FALSE(pathMissing(record.KeyPath));
  EXPECT_EQ(LoadDeployment(id).InstanceID, record.InstanceID);

  fake().admin("POST", "faults/clear", json::object());
  Teardown(ctx, session(), {.DeploymentID = id}, minutes(10), false, report);
  EXPECT_FALSE(exists("security_groups", "id", record.SecurityGroupID));
  EXPECT_FALSE(exists("key_pairs", "name", "vorn-" + id));
  EXPECT_TRUE(pathMissing(record.KeyPath));
  EXPECT_FALSE(LoadDeploymentIfExists(id));
}

TEST_F(TeardownTest, ARollbackThatCannotDeleteTheGroupKeepsEverything) {
  fake().fault("RunInstances", {{"code", "InsufficientInstanceCapacity"}, {"times", nullptr}});
  groupInUse();
  thrown([&] {
    Launch(ctx, session(), PlanLaunch(DefaultLaunchOptions(), session().Region), report);
  });
  std::vector<Deployment> kept = ListDeployments();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].Secrets);
  EXPECT_TRUE(exists("key_pairs", "name", "vorn-" + kept[0].ID));
  EXPECT_FALSE(pathMissing(kept[0].KeyPath));
  EXPECT_EQ(progress.back(), "kept the record, key pair and security group " +
                                 kept[0].SecurityGroupID + " of deployment " + kept[0].ID +
                                 ": an instance may exist; check with 'vorn list', remove "
                                 "everything with 'vorn down " +
                                 kept[0].ID + "'");
}

TEST_F(TeardownTest, ADistributionIsDeletedOnceItsDisableHasDeployed) {
  Deployment record = cdnDeployment(std::chrono::minutes(5));
  Teardown(ctx, session(), {.DeploymentID = record.ID, .InstanceID = record.InstanceID},
           minutes(10), false, report);
  EXPECT_TRUE(distributions().empty());
  EXPECT_FALSE(LoadDeploymentIfExists(record.ID));
  // Polled while it deployed, and no longer than that took.
  EXPECT_GE(slept(), minutes(5));
  EXPECT_LT(slept(), minutes(7));
  EXPECT_EQ(testing::callCount(fake(), "DeleteDistribution"), 1u);
}

TEST_F(TeardownTest, PastTheTimeoutTheRecordKeepsTheDistributionForASecondRun) {
  Deployment record = cdnDeployment(std::chrono::minutes(30));
  std::string id = record.ID;
  std::string distribution = record.Cdn->DistributionID;
  EXPECT_EQ(thrown([&] {
              Teardown(ctx, session(), {.DeploymentID = id, .InstanceID = record.InstanceID},
                       minutes(10), false, report);
            }).message(),
            "CloudFront distribution " + distribution + " remain of deployment " + id +
                "; run 'vorn down " + id + "' again");
  EXPECT_LE(slept(), minutes(10));
  EXPECT_EQ(distributions(), (std::map<std::string, bool>{{distribution, false}}));
  EXPECT_EQ(LoadDeployment(id).Cdn, record.Cdn);
  EXPECT_FALSE(exists("security_groups", "id", record.SecurityGroupID));

  Teardown(ctx, session(), {.DeploymentID = id}, minutes(30), false, report);
  EXPECT_TRUE(distributions().empty());
  EXPECT_FALSE(LoadDeploymentIfExists(id));
  EXPECT_EQ(testing::callCount(fake(), "UpdateDistribution"), 1u);
}

}  // namespace
}  // namespace vorn
