// The new-address pipeline against the fake cloud on virtual time, where
// stopping and starting take the minutes they take on EC2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/files.h"
#include "cloud/cloud_test_fixture.h"
#include "launch/launch.h"
#include "launch/reip.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

using nlohmann::json;
using std::chrono::minutes;
using testing::callCount;
using testing::thrown;

class ReipTest : public testing::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    fake().admin("POST", "config", {{"latencies", {{"pending", 40}, {"stopping", 50}}}});
    record = Launch(ctx, session(), PlanLaunch(DefaultLaunchOptions(), session().Region)).record;
  }

  json instance() {
    json region = fake().region();
    for (const json& i : region["instances"]) {
      if (i["id"] == record.InstanceID) return i;
    }
    return nullptr;
  }
  std::string fileText(const std::string& path) {
    return readFileIfExists(path, 1 << 20).value_or("");
  }

  // Where a run that ended after `steps` of the four left the instance and
  // the record, which a run marks with the address it leaves before its first step.
  void leaveAfter(int steps) {
    AWS s = session();
    if (steps >= 1) {
      Deployment marked = LoadDeployment(record.ID);
      marked.LeavingIP = marked.PublicIP;
      marked.Save();
      s.StopInstance(ctx, record.InstanceID, record.ID);
    }
    if (steps >= 2) s.WaitForStopped(ctx, record.InstanceID, minutes(10));
    if (steps >= 3) s.StartInstance(ctx, record.InstanceID, record.ID);
    if (steps >= 4) s.WaitForRunning(ctx, record.InstanceID, minutes(12));
  }

  testing::TempDir temp;
  testing::ScopedHome home{temp.path()};
  Deployment record;
  std::vector<std::string> progress;
  Progress report{[this](const std::string& line) { progress.push_back(line); }};
};

TEST_F(ReipTest, FromEveryStateEndsRunningAtANewAddressInRecordAndFiles) {
  struct Case {
    const char* state;
    int stepsDone;
    std::size_t stops, starts;
  };
  for (Case c : {Case{"running", 0, 1, 1}, Case{"stopping", 1, 0, 1}, Case{"stopped", 2, 0, 1},
                 Case{"pending", 3, 0, 0}, Case{"running at a new address", 4, 0, 0}}) {
    SCOPED_TRACE(c.state);
    std::string old = LoadDeployment(record.ID).PublicIP;
    leaveAfter(c.stepsDone);
    fake().admin("POST", "calls/clear", json::object());
    Readdressed done = Reip(ctx, session(), record.ID, report);

    EXPECT_EQ(instance()["state"], "running");
    std::string now = instance()["public_ip"];
    EXPECT_NE(now, old);
    EXPECT_EQ(done.record.PublicIP, now);
    EXPECT_EQ(LoadDeployment(record.ID).PublicIP, now);
    EXPECT_EQ(LoadDeployment(record.ID).LeavingIP, "");
    for (const std::string& path : {done.files.credPath, done.files.singboxPath}) {
      EXPECT_NE(fileText(path).find(now), std::string::npos) << path;
      EXPECT_EQ(fileText(path).find(old), std::string::npos) << path;
    }
    EXPECT_EQ(callCount(fake(), "StopInstances"), c.stops);
    EXPECT_EQ(callCount(fake(), "StartInstances"), c.starts);
  }
}

TEST_F(ReipTest, AFailurePartWayKeepsTheOldAddressAndSaysWhereTheServerIs) {
  std::string old = record.PublicIP;
  fake().fault("StartInstances", {{"code", "InsufficientInstanceCapacity"}, {"times", nullptr}});
  Error failed = thrown([&] { Reip(ctx, session(), record.ID, report); });
  EXPECT_NE(failed.message().find("InsufficientInstanceCapacity"), std::string::npos);
  EXPECT_TRUE(failed.message().ends_with(" (the server is left stopped; run 'vorn reip " +
                                         record.ID + "' again to finish the job)"))
      << failed.message();
  EXPECT_EQ(LoadDeployment(record.ID).PublicIP, old);

  fake().admin("POST", "faults/clear", json::object());
  Context interrupted = ctx.withCancel();
  time->cancelOnSleep = time->sleeps.size() + 1;  // during the wait for running
  Error cancelled = thrown([&] { Reip(interrupted, session(), record.ID, report); });
  EXPECT_TRUE(cancelled.is(ErrorKind::cancelled));
  EXPECT_TRUE(cancelled.message().ends_with("the server is left pending; run 'vorn reip " +
                                            record.ID + "' again to finish the job)"))
      << cancelled.message();
  EXPECT_EQ(LoadDeployment(record.ID).PublicIP, old);

  EXPECT_NE(Reip(ctx, session(), record.ID, report).record.PublicIP, old);
}

TEST_F(ReipTest, RefusesWhatIsNotALiveServerOfTheDeployment) {
  std::string stranger = fake().seed("instance", {{"tags", json::object()}})["id"];
  Deployment pointed = record;
  pointed.InstanceID = stranger;
  pointed.Save();
  EXPECT_EQ(thrown([&] { Reip(ctx, session(), record.ID, report); }).message(),
            "instance " + stranger + " is not tagged ManagedBy=vorn with deployment " + record.ID +
                " in ap-northeast-2; refusing to give it a new address");

  record.Save();
  fake().admin("POST", "update",
               {{"kind", "instance"}, {"id", record.InstanceID}, {"state", "terminated"}});
  EXPECT_EQ(thrown([&] { Reip(ctx, session(), record.ID, report); }).message(),
            "instance " + record.InstanceID + " of deployment " + record.ID +
                " is terminated; only a live server can get a new address");
  EXPECT_EQ(callCount(fake(), "StopInstances") + callCount(fake(), "StartInstances"), 0u);
}

}  // namespace
}  // namespace vorn
