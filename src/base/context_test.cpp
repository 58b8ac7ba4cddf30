#include "base/context.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "base/signals.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;

TEST(Context, CancelReachesChildrenNotParents) {
  Context root;
  Context parent = root.withCancel();
  Context child = parent.withTimeout(1h);
  child.cancel();
  EXPECT_TRUE(child.done());
  EXPECT_FALSE(parent.done());
  Context other = parent.withCancel();
  parent.cancel();
  ASSERT_TRUE(other.err());
  EXPECT_TRUE(other.err()->is(ErrorKind::cancelled));
  EXPECT_FALSE(root.done());
}

TEST(Context, DeadlineIsTheEarliestAlongTheChain) {
  Context root;
  Context soon = root.withTimeout(0ns);
  Context later = soon.withTimeout(1h);
  ASSERT_TRUE(later.err());
  EXPECT_TRUE(later.err()->is(ErrorKind::deadlineExceeded));
  EXPECT_EQ(later.deadline(), soon.deadline());
  EXPECT_THROW(later.throwIfDone(), Error);
}

TEST(Context, SleepEndsPromptlyOnCancel) {
  Context root;
  Context parent = root.withCancel();
  Context sleeper = parent.withCancel();
  std::thread canceller([&] {
    std::this_thread::sleep_for(30ms);
    parent.cancel();
  });
  auto start = std::chrono::steady_clock::now();
  try {
    sleeper.sleepFor(1h);
    ADD_FAILURE() << "slept through the cancel";
  } catch (const Error& e) {
    EXPECT_TRUE(e.is(ErrorKind::cancelled));
  }
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(Context, CleanupOutlivesTheRunButNotItsOwnCancel) {
  Context cleanup = Context().withCancel();
  Context run = Context().withCleanup(cleanup);
  Context step = run.withTimeout(1h);
  run.cancel();
  EXPECT_TRUE(step.done());
  EXPECT_FALSE(step.cleanup().done());
  cleanup.cancel();
  EXPECT_TRUE(step.cleanup().withTimeout(1h).done());
  EXPECT_FALSE(Context().withCancel().cleanup().done());
}

bool becomesDone(const Context& ctx) {
  for (int i = 0; i < 200 && !ctx.done(); ++i) std::this_thread::sleep_for(5ms);
  return ctx.done();
}

TEST(InterruptWatcher, FirstSignalCancelsTheRunSecondTheCleanup) {
  Context cleanup = Context().withCancel();
  Context run = Context().withCleanup(cleanup);
  {
    InterruptWatcher watcher(run, cleanup);
    kill(getpid(), SIGHUP);
    EXPECT_TRUE(becomesDone(run));
    EXPECT_FALSE(cleanup.done());
    EXPECT_EQ(interruptSignal(), SIGHUP);
    kill(getpid(), SIGINT);
    EXPECT_TRUE(becomesDone(cleanup));
    kill(getpid(), SIGTERM);  // would end the test binary if it were not caught
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(interruptSignal(), SIGHUP);
}

}  // namespace
}  // namespace vorn
