#include "launch/launch_plan.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "payload/userdata.h"

namespace vorn {
namespace {

const Secrets& fixedSecrets() {
  static const Secrets secrets = NewSecrets("www.example.com");
  return secrets;
}

const SSHHostKey& fixedHostKey() {
  static const SSHHostKey key = NewSSHHostKey();
  return key;
}

PlanInputs inputs(int* secretsDrawn = nullptr) {
  return {.region = "eu-west-1",
          .now = *parseRFC3339("2030-01-02T03:04:05Z"),
          .deploymentID = "1a2b3c4d",
          .newSecrets =
              [secretsDrawn](std::string_view) {
                if (secretsDrawn != nullptr) ++*secretsDrawn;
                return fixedSecrets();
              },
          .newSSHHostKey = [] { return fixedHostKey(); }};
}

LaunchOptions everyOption() {
  LaunchOptions o = DefaultLaunchOptions();
  o.SNI = "www.example.com";
  o.InstanceType = "t4g.small";
  o.AMI = "ami-0123456789abcdef0";
  o.Subnet = "subnet-1";
  o.KeyName = "mine";
  o.VolumeSizeGB = 40;
  o.CPUCredits = "unlimited";
  o.TTL = std::chrono::hours(36);
  o.HopPorts = PortRange{20000, 40000};
  o.MaxTrafficBytes = 2 * bytesPerGB;
  o.Fingerprint = "firefox";
  return o;
}

TEST(LaunchPlan, EveryOptionReachesTheRecordTheServerAndTheRequestAlike) {
  LaunchPlan plan = PlanLaunch(everyOption(), inputs());
  const Deployment& r = plan.record;
  EXPECT_EQ(r.ID, "1a2b3c4d");
  EXPECT_EQ(r.Region, "eu-west-1");
  EXPECT_EQ(r.InstanceType, "t4g.small");
  EXPECT_EQ(formatRFC3339(r.CreatedAt), "2030-01-02T03:04:05Z");
  ASSERT_TRUE(r.ExpiresAt);
  EXPECT_EQ(formatRFC3339(*r.ExpiresAt), "2030-01-03T15:04:05Z");
  EXPECT_EQ(r.HopPorts, (PortRange{20000, 40000}));
  EXPECT_EQ(r.MaxTrafficBytes, 2 * bytesPerGB);
  EXPECT_EQ(r.Fingerprint, "firefox");
  EXPECT_EQ(r.KeyName, "mine");
  Secrets withHostKey = fixedSecrets();
  withHostKey.SSHHostPrivateKey = fixedHostKey().privatePEM;
  EXPECT_EQ(*r.Secrets, withHostKey);
  EXPECT_EQ(r.SSHHostKey, fixedHostKey().publicLine);
  EXPECT_EQ(plan.arch, "arm64");

  const LaunchSpec& q = plan.request;
  EXPECT_EQ(q.DeploymentID, r.ID);
  EXPECT_EQ(q.AMI, "ami-0123456789abcdef0");
  EXPECT_EQ(q.SubnetID, "subnet-1");
  EXPECT_EQ(q.KeyName, "mine");
  EXPECT_EQ(q.SecurityGrp, "");
  EXPECT_EQ(q.VolumeSizeGB, 40);
  EXPECT_EQ(q.CPUCredits, "unlimited");
  EXPECT_EQ(q.ExpiresAt, "2030-01-03T15:04:05Z");
  EXPECT_EQ(q.MaxTrafficBytes, 2 * bytesPerGB);
  EXPECT_EQ(q.UserData, BuildUserData("www.example.com", *r.Secrets, r.ServerOptions()));
  std::string script = decodeUserData(q.UserData);
  for (const std::string& line : std::vector<std::string>{
           "export EXPIRES_AT='2030-01-03T15:04:05Z'", "export HOP_PORTS='20000-40000'",
           "export MAX_TRAFFIC_BYTES='2000000000'", "export FINGERPRINT='firefox'",
           "export SSH_HOST_KEY='" +
               fixedHostKey().privatePEM.substr(0, fixedHostKey().privatePEM.size() - 1) + "'"}) {
    EXPECT_NE(script.find(line + "\n"), std::string::npos) << line;
  }
}

TEST(LaunchPlan, DefaultsLeaveWhatTheLaunchLearnsOpen) {
  LaunchPlan plan = PlanLaunch(DefaultLaunchOptions(), inputs());
  EXPECT_FALSE(plan.record.ExpiresAt || plan.record.HopPorts || plan.record.MaxTrafficBytes);
  EXPECT_EQ(plan.record.Fingerprint, "");
  EXPECT_EQ(plan.request.AMI, "");
  EXPECT_EQ(plan.request.SubnetID, "");
  EXPECT_EQ(plan.request.KeyName, "");
  EXPECT_EQ(plan.request.ExpiresAt, "");
  EXPECT_EQ(plan.imageParameter(),
            "/aws/service/canonical/ubuntu/server/24.04/stable/current/arm64/hvm/ebs-gp3/ami-id");
  EXPECT_EQ(plan.request.UserData,
            BuildUserData(plan.record.SNI, *plan.record.Secrets, plan.record.ServerOptions()));

  LaunchOptions noKey = DefaultLaunchOptions();
  noKey.KeyName = "mine";
  noKey.NoKey = true;
  LaunchPlan keyless = PlanLaunch(noKey, inputs());
  EXPECT_EQ(keyless.record.KeyName, "");
  EXPECT_EQ(keyless.request.KeyName, "");
  // Nobody logs in to it, so no host key is pinned or shipped.
  EXPECT_EQ(keyless.record.SSHHostKey, "");
  EXPECT_EQ(keyless.request.UserData, BuildUserData(keyless.record.SNI, fixedSecrets()));
}

TEST(LaunchPlan, AnOptionOutOfRangeIsAUsageErrorBeforeAnySecretIsDrawn) {
  struct Case {
    void (*change)(LaunchOptions&);
    std::string message;
  };
  const Case cases[] = {
      {[](LaunchOptions& o) { o.TTL = std::chrono::minutes(5); },
       "TTL must be between 10m0s and 720h0m0s, got 5m0s"},
      {[](LaunchOptions& o) { o.MaxTrafficBytes = maxMaxTrafficBytes + 1; },
       "the traffic cap must be at most 100000TB, got 100000.00TB"},
      {[](LaunchOptions& o) { o.VolumeIOPS = 2999; },
       "volume IOPS must be between 3000 and 16000 for gp3, got 2999"},
      {[](LaunchOptions& o) { o.SNI = "a'b"; },
       "SNI must be a DNS host name (letters, digits and hyphens, dots between labels, at most 64 "
       "characters), got \"a'b\""},
  };
  for (const Case& c : cases) {
    LaunchOptions o = DefaultLaunchOptions();
    c.change(o);
    int drawn = 0;
    try {
      PlanLaunch(o, inputs(&drawn));
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
      EXPECT_TRUE(e.is(ErrorKind::usage)) << c.message;
    }
    EXPECT_EQ(drawn, 0) << c.message;
  }
}

TEST(LaunchPlan, TheTrafficCapFlagTakesWhatTheServerScriptTakes) {
  EXPECT_EQ(parseMaxTraffic("100000TB"), maxMaxTrafficBytes);
  // The script's own check: one to eighteen digits, no leading zero.
  EXPECT_EQ(std::to_string(maxMaxTrafficBytes).size(), 18u);
  for (const char* text : {"100001TB", "1000000TB", "90950TiB"}) {
    try {
      parseMaxTraffic(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), "must be at most 100000TB") << text;
    }
  }
}

}  // namespace
}  // namespace vorn
