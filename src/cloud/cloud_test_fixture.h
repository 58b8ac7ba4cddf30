// Cloud operations under test run against the fake cloud, through the real
// client, on virtual time: sleeps return at once and move both the client's
// clock and the fake's, so waits of minutes take none.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cloud/aws/timing.h"
#include "cloud/session.h"
#include "support/fake_cloud_admin.h"

namespace vorn::testing {

inline const char* fakeAccessKey = "AKIAFAKECLOUD0000001";
inline const char* fakeSecretKey = "fakecloud/secret/key/for/tests/only/000000";

// Sleeps are recorded and pass at once. Sleep number `cancelOnSleep`
// (1-based) first cancels the context it was given, as an interrupt
// arriving during that pause would.
struct VirtualTime {
  std::vector<std::chrono::nanoseconds> sleeps;
  std::chrono::nanoseconds elapsed{0};
  std::size_t cancelOnSleep = 0;
  std::function<void(std::chrono::nanoseconds elapsed)> onSleep;

  static aws::Timing timing(std::shared_ptr<VirtualTime> time) {
    aws::Timing timing = aws::Timing::real();
    auto start = std::chrono::steady_clock::now();
    // Each reading finds a moment passed, as it would around a real call.
    timing.steadyNow = [time, start] {
      time->elapsed += std::chrono::milliseconds(1);
      return start + time->elapsed;
    };
    timing.wallNow = [time] {
      // libc++'s system clock counts microseconds, not nanoseconds.
      return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::chrono::system_clock::now() + time->elapsed);
    };
    timing.random = [] { return 0.5; };
    timing.sleep = [time](const Context& ctx, std::chrono::nanoseconds d) {
      ctx.throwIfDone();
      time->sleeps.push_back(d);
      if (time->sleeps.size() == time->cancelOnSleep) ctx.cancel();
      ctx.throwIfDone();
      time->elapsed += d;
      if (time->onSleep) time->onSleep(time->elapsed);
    };
    return timing;
  }
};

class CloudTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake_ = std::make_unique<FakeCloud>(); }
  static void TearDownTestSuite() { fake_.reset(); }
  void SetUp() override {
    fake_->reset();
    // The fake's instances move on with the virtual clock.
    time->onSleep = [this](std::chrono::nanoseconds elapsed) {
      fake().admin("POST", "config",
                   {{"clock_skew_seconds",
                     std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()}});
    };
  }

  FakeCloud& fake() { return *fake_; }

  // Only the fake's address and keys: no shared files, no region.
  aws::Environment fakeEnv(const std::string& accessKey = fakeAccessKey,
                           const std::string& secretKey = fakeSecretKey) {
    return {{"AWS_ENDPOINT_URL", fake().url()},
            {"AWS_ACCESS_KEY_ID", accessKey},
            {"AWS_SECRET_ACCESS_KEY", secretKey},
            {"AWS_CONFIG_FILE", "/nonexistent/config"},
            {"AWS_SHARED_CREDENTIALS_FILE", "/nonexistent/credentials"},
            {"HOME", "/nonexistent"}};
  }

  AWS session(const std::string& region = "ap-northeast-2") {
    return newAWS(ctx, region, Auth{}, fakeEnv(), VirtualTime::timing(time));
  }
  AWS session(const std::string& region, const std::string& accessKey,
              const std::string& secretKey) {
    return newAWS(ctx, region, Auth{}, fakeEnv(accessKey, secretKey), VirtualTime::timing(time));
  }

  std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>();
  Context ctx = Context().withCancel();

 private:
  static inline std::unique_ptr<FakeCloud> fake_;
};

inline std::size_t callCount(const FakeCloud& fake, const std::string& operation) {
  return fake.calls(operation).size();
}

// Runs `body`, which must throw Error, and returns the error.
template <typename Body>
Error thrown(Body body) {
  try {
    body();
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error thrown";
  return Error("no error thrown");
}

}  // namespace vorn::testing
