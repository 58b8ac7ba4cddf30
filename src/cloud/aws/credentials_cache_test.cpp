/*
 * Drives the cache with a counting fetch and, where time matters, a clock held in a local
 * variable, so that expiry is tested without waiting. The number of fetches shows whether a call
 * was answered from the cache.
 */
#include "cloud/aws/credentials_cache.h"

#include <gtest/gtest.h>

#include "base/error.h"

namespace vorn::aws {
namespace {

using namespace std::chrono;

// Credentials fetched at 0:00 expire at 0:15. At 0:13 they are kept, since 0:15 is later than
// 0:14; at 0:14 the two sides are equal, and the strict comparison fetches again.
TEST(CredentialsCache, CachesUntilShortlyBeforeExpiry) {
  system_clock::time_point now = sys_days(year(2030) / 1 / 1);
  int fetches = 0;
  CredentialsCache cache(
      [&](const Context&) {
        ++fetches;
        return Credentials{"AKID" + std::to_string(fetches), "secret", "", now + minutes(15)};
      },
      [&] { return now; });

  EXPECT_EQ(cache.retrieve(Context()).accessKeyID, "AKID1");
  now += minutes(13);
  EXPECT_EQ(cache.retrieve(Context()).accessKeyID, "AKID1");
  now += minutes(1);  // within the refresh window of the first credentials
  EXPECT_EQ(cache.retrieve(Context()).accessKeyID, "AKID2");
  EXPECT_EQ(fetches, 2);
}

TEST(CredentialsCache, KeysWithoutExpiryAreFetchedOnce) {
  int fetches = 0;
  CredentialsCache cache([&](const Context&) {
    ++fetches;
    return Credentials{"AKID", "secret", "", std::nullopt};
  });
  cache.retrieve(Context());
  cache.retrieve(Context());
  EXPECT_EQ(fetches, 1);
}

// An expiry at the clock's maximum must count as fresh, giving one fetch, and one at its minimum
// as expired, giving two. Arithmetic that overflowed would swap such results.
TEST(CredentialsCache, ExpiriesAtTheEndsOfTheClock) {
  for (auto [expiry, wantFetches] : {std::pair{system_clock::time_point::max(), 1},
                                     std::pair{system_clock::time_point::min(), 2}}) {
    int fetches = 0;
    CredentialsCache cache([&](const Context&) {
      ++fetches;
      return Credentials{"AKID", "secret", "", expiry};
    });
    cache.retrieve(Context());
    cache.retrieve(Context());
    EXPECT_EQ(fetches, wantFetches);
  }
}

TEST(CredentialsCache, FailuresAreNotCached) {
  int fetches = 0;
  CredentialsCache cache([&](const Context&) -> Credentials {
    if (++fetches == 1) throw Error("first attempt fails");
    return Credentials{"AKID", "secret", "", std::nullopt};
  });
  EXPECT_THROW(cache.retrieve(Context()), Error);
  EXPECT_EQ(cache.retrieve(Context()).accessKeyID, "AKID");
}

}  // namespace
}  // namespace vorn::aws
