#include "base/error.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(Error, WrappingKeepsKindsAndFaultsReachable) {
  Error service =
      Error::service("api error AuthFailure: bad key", {"AuthFailure", "bad key", 401, "req-1"});
  Error wrapped = wrapf(wrapf(service, "describe {}: ", "vpc"), "open session: ");
  EXPECT_EQ(wrapped.message(), "open session: describe vpc: api error AuthFailure: bad key");
  ASSERT_NE(wrapped.serviceFault(), nullptr);
  EXPECT_EQ(wrapped.serviceFault()->code, "AuthFailure");
  EXPECT_EQ(wrapped.serviceFault()->httpStatus, 401);
  EXPECT_TRUE(wrapped.is(ErrorKind::service));
  EXPECT_FALSE(wrapped.is(ErrorKind::cancelled));

  Error cancelled = wrapf(Error::cancelled(), "wait: ");
  EXPECT_EQ(cancelled.message(), "wait: context canceled");
  EXPECT_TRUE(cancelled.is(ErrorKind::cancelled));
  EXPECT_EQ(cancelled.serviceFault(), nullptr);
}

TEST(Error, CauseInTheMiddle) {
  Error e("look up x: ", Error::deadlineExceeded(), "\n    (a hint)");
  EXPECT_EQ(e.message(), "look up x: context deadline exceeded\n    (a hint)");
  EXPECT_TRUE(e.is(ErrorKind::deadlineExceeded));
}

TEST(Error, ANoticeLeavesTheMessageAndKindAndSurvivesWrapping) {
  Error noted = Error::withNotice(wrapf(Error::cancelled(), "wait: "), "the server runs");
  Error wrapped = wrapf(noted, "launch: ");
  EXPECT_EQ(wrapped.message(), "launch: wait: context canceled");
  EXPECT_TRUE(wrapped.is(ErrorKind::cancelled));
  EXPECT_EQ(wrapped.notice(), "the server runs");
  EXPECT_EQ(Error::cancelled().notice(), "");
}

}  // namespace
}  // namespace vorn
