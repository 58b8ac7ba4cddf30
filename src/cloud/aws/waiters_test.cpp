#include "cloud/aws/waiters.h"

#include <gtest/gtest.h>

#include <fstream>

#include "cloud/aws/testdata/scripted_transport.h"

namespace vorn::aws {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

std::string instances(const std::vector<std::string>& states) {
  std::string items;
  for (const auto& state : states) {
    items += "<item><instanceId>i-1</instanceId><instanceState><code>0</code><name>" + state +
             "</name></instanceState><tagSet><item><key>name</key><value>running</value></item>"
             "</tagSet></item>";
  }
  return "<DescribeInstancesResponse><requestId>r</requestId><reservationSet><item>"
         "<instancesSet>" +
         items + "</instancesSet></item></reservationSet></DescribeInstancesResponse>";
}

const std::string notFound =
    "<Response><Errors><Error><Code>InvalidInstanceID.NotFound</Code><Message>The instance ID "
    "'i-1' does not exist</Message></Error></Errors><RequestID>r</RequestID></Response>";

// An EC2 endpoint that answers each DescribeInstances in a second.
struct WaiterFixture {
  WaiterFixture() {
    ClientConfig config =
        testing::scriptedConfig(transport, "https://ec2.ap-northeast-2.amazonaws.com");
    config.timing = time.timing();
    ec2 = std::make_unique<Ec2Client>(config);
  }
  void answer(int status, std::string body) {
    transport->reply([this, status, body](const HttpRequest&) {
      time.advance(1s);
      return HttpResponse{status, {}, body};
    });
  }
  XmlDocument wait(const WaiterSpec& spec, std::chrono::nanoseconds maxWait = 12min,
                   const Context& ctx = Context()) {
    return waitFor(ctx, *ec2, spec, {{"InstanceIds", {"i-1"}}}, maxWait);
  }
  std::string failure(const WaiterSpec& spec, std::chrono::nanoseconds maxWait = 12min,
                      const Context& ctx = Context()) {
    try {
      wait(spec, maxWait, ctx);
    } catch (const Error& e) {
      return e.message();
    }
    return "<no error>";
  }

  std::shared_ptr<testing::ScriptedTransport> transport =
      std::make_shared<testing::ScriptedTransport>();
  testing::FakeTime time;
  std::unique_ptr<Ec2Client> ec2;
};

// Our acceptors are botocore's, in botocore's order; the first delay is
// botocore's delay.
TEST(Waiters, AcceptorsAreBotocores) {
  std::ifstream file("/usr/lib/python3/dist-packages/botocore/data/ec2/2016-11-15/waiters-2.json");
  json waiters = json::parse(file)["waiters"];
  auto stateName = [](WaiterState s) {
    return s == WaiterState::success ? "success" : s == WaiterState::failure ? "failure" : "retry";
  };
  auto matcherName = [](WaiterMatcher m) {
    return m == WaiterMatcher::pathAll   ? "pathAll"
           : m == WaiterMatcher::pathAny ? "pathAny"
                                         : "error";
  };
  for (const WaiterSpec* spec :
       {&instanceRunningWaiter(), &instanceTerminatedWaiter(), &instanceStoppedWaiter()}) {
    const json& reference = waiters.at(spec->name);
    EXPECT_EQ(reference["operation"], spec->operation);
    EXPECT_EQ(reference["delay"], spec->minDelay.count());
    EXPECT_EQ(spec->maxDelay, 120s);
    json ours = json::array(), theirs = json::array();
    for (const auto& a : spec->acceptors) {
      ours.push_back({stateName(a.state), matcherName(a.matcher), a.expected});
    }
    for (const auto& a : reference["acceptors"]) {
      theirs.push_back({a["state"], a["matcher"], a["expected"]});
      // Every path matcher reads the instances' state names, which is spec->path.
      if (a["matcher"] != "error") {
        EXPECT_EQ(a["argument"], "Reservations[].Instances[].State.Name");
      }
    }
    EXPECT_EQ(ours, theirs) << spec->name;
  }
  EXPECT_EQ(instanceRunningWaiter().path,
            "reservationSet/item/instancesSet/item/instanceState/name");
}

TEST(Waiters, DelaysGrowWithJitterAndFitTheWait) {
  auto delay = [](int attempt, std::chrono::nanoseconds remaining, double random) {
    return waiterDelay(attempt, 15s, 120s, remaining, random);
  };
  EXPECT_EQ(delay(1, 1h, 0.9), 15s);
  EXPECT_EQ(delay(2, 1h, 0.5), 22500ms);  // [15, 30)
  EXPECT_EQ(delay(3, 1h, 0.5), 37500ms);  // [15, 60)
  EXPECT_EQ(delay(4, 1h, 0.5), 67500ms);  // [15, 120)
  EXPECT_EQ(delay(9, 1h, 0.5), 67500ms);  // capped at [15, 120)
  EXPECT_EQ(delay(2, 1h, 0.0), 15s);
  // Shortened so that 15 s remain for a last poll.
  EXPECT_EQ(delay(3, 40s, 0.5), 25s);
  EXPECT_EQ(delay(1, 15s, 0.5), 0s);
  EXPECT_EQ(delay(1, 0s, 0.5), 0s);
}

TEST(Waiters, RunningAfterPendingAndNotFound) {
  WaiterFixture f;
  f.answer(400, notFound);  // eventual consistency right after RunInstances
  f.answer(200, instances({"pending"}));
  f.answer(200, instances({"running"}));
  XmlDocument answer = f.wait(instanceRunningWaiter());
  EXPECT_EQ(xmlText(answer.root(), instanceRunningWaiter().path), "running");
  EXPECT_EQ(f.time.sleeps, (std::vector<std::chrono::nanoseconds>{15s, 22500ms}));
  for (const HttpRequest& sent : f.transport->requests) {
    EXPECT_EQ(sent.body, "Action=DescribeInstances&InstanceId.1=i-1&Version=2016-11-15");
  }
}

TEST(Waiters, Outcomes) {
  struct Case {
    const WaiterSpec* spec;
    std::vector<std::pair<int, std::string>> answers;
    std::string outcome;
  };
  const WaiterSpec* running = &instanceRunningWaiter();
  const WaiterSpec* terminated = &instanceTerminatedWaiter();
  std::vector<Case> cases = {
      {terminated, {{200, instances({"shutting-down"})}, {200, instances({"terminated"})}}, ""},
      {running, {{200, instances({"running", "running"})}}, ""},
      {running,
       {{200, instances({"running", "pending"})}, {200, instances({"running", "running"})}},
       ""},
      // An empty answer is not "all running".
      {running, {{200, instances({})}, {200, instances({"running"})}}, ""},
      {running,
       {{200, instances({"pending"})}, {200, instances({"terminated"})}},
       "waiter state transitioned to Failure"},
      {running, {{200, instances({"stopping"})}}, "waiter state transitioned to Failure"},
      {terminated, {{200, instances({"pending"})}}, "waiter state transitioned to Failure"},
      // Only InstanceRunning forgives an instance that cannot be found yet.
      {terminated,
       {{400, notFound}},
       "operation error EC2: DescribeInstances, https response error StatusCode: 400, RequestID: "
       "r, api error InvalidInstanceID.NotFound: The instance ID 'i-1' does not exist"},
  };
  for (const Case& c : cases) {
    WaiterFixture f;
    for (const auto& [status, body] : c.answers) f.answer(status, body);
    EXPECT_EQ(c.outcome.empty() ? "<no error>" : c.outcome, f.failure(*c.spec))
        << c.spec->name << " " << c.answers.back().second;
    EXPECT_EQ(f.transport->requests.size(), c.answers.size());
  }
}

TEST(Waiters, GivesUpAtTheMaximumWait) {
  WaiterFixture f;
  for (int i = 0; i < 4; ++i) f.answer(200, instances({"pending"}));
  EXPECT_EQ(f.failure(instanceRunningWaiter(), 90s),
            "exceeded max wait time for InstanceRunning waiter");
  // Of 90 s: a poll (1 s), 15 s, a poll, 22.5 s, a poll, then 34.5 s
  // rather than 37.5 s so that 15 s remain for a last poll, after which
  // 14 s are too few for another.
  EXPECT_EQ(f.time.sleeps, (std::vector<std::chrono::nanoseconds>{15s, 22500ms, 34500ms}));
  EXPECT_EQ(f.transport->requests.size(), 4u);
}

TEST(Waiters, CancelledWhileWaiting) {
  WaiterFixture f;
  Context ctx = Context().withCancel();
  f.transport->reply([&](const HttpRequest&) {
    ctx.cancel();
    return HttpResponse{200, {}, instances({"pending"})};
  });
  EXPECT_EQ(f.failure(instanceRunningWaiter(), 12min, ctx),
            "request cancelled while waiting, context canceled");
  EXPECT_EQ(f.failure(instanceRunningWaiter(), 0s),
            "maximum wait time for waiter must be greater than zero");
}

}  // namespace
}  // namespace vorn::aws
