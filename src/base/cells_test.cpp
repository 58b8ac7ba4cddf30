#include "base/cells.h"

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Sets TZ for one test and restores the previous zone afterwards.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~LocalZone() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

TEST(Cells, OrDash) {
  EXPECT_EQ(orDash(""), "-");
  EXPECT_EQ(orDash("203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(orDash(" "), " ");
}

TEST(Cells, LocalMinuteFollowsTheZone) {
  // 2026-03-01T23:59:59Z
  auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1772409599));
  {
    LocalZone zone("UTC");
    EXPECT_EQ(localMinute(when), "2026-03-01 23:59");
  }
  {
    LocalZone zone("Asia/Seoul");
    EXPECT_EQ(localMinute(when), "2026-03-02 08:59");
  }
  {
    LocalZone zone("America/Los_Angeles");
    EXPECT_EQ(localMinute(when), "2026-03-01 15:59");
  }
}

TEST(Cells, MissingTimeIsTheZeroTime) {
  LocalZone zone("UTC");
  EXPECT_EQ(localMinute(std::nullopt), "0001-01-01 00:00");
}

}  // namespace
}  // namespace vorn
