#include "ui/jobs.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using namespace std::chrono_literals;

TEST(Jobs, StopAllCancelsAndJoinsWithoutCancellingTheRun) {
  Context run = Context().withCancel();
  std::atomic<bool> sawCancel = false;
  std::atomic<int> finished = 0;
  Jobs jobs(run);
  jobs.start([&](const Context&) { ++finished; });
  jobs.start([&](const Context& ctx) {
    try {
      ctx.sleepFor(1h);
    } catch (const Error& e) {
      sawCancel = e.is(ErrorKind::cancelled);
    }
    ++finished;
  });
  EXPECT_TRUE(jobs.running());
  auto start = std::chrono::steady_clock::now();
  jobs.stopAll();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(finished, 2);
  EXPECT_TRUE(sawCancel);
  EXPECT_FALSE(jobs.running());
  EXPECT_FALSE(run.done());
}

TEST(Jobs, SeeTheRunsCancellation) {
  Context run = Context().withCancel();
  Jobs jobs(run);
  run.cancel();
  std::atomic<bool> done = false;
  jobs.start([&](const Context& ctx) { done = ctx.done(); });
  jobs.stopAll();
  EXPECT_TRUE(done);
}

TEST(Jobs, EachCanBeCancelledAlone) {
  Jobs jobs(Context{});
  std::atomic<bool> firstEnded = false;
  std::atomic<bool> otherLive = false;
  Context first = jobs.start([&](const Context& ctx) {
    try {
      ctx.sleepFor(1h);
    } catch (const Error&) {
      firstEnded = true;
    }
  });
  jobs.start([&](const Context& ctx) {
    for (int i = 0; i < 500 && !firstEnded; ++i) std::this_thread::sleep_for(10ms);
    otherLive = firstEnded && !ctx.done();
  });
  first.cancel();
  while (jobs.running()) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(otherLive);
  jobs.stopAll();
}

}  // namespace
}  // namespace vorn
