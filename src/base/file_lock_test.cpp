#include "base/file_lock.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/files.h"
#include "support/temp_dir.h"

namespace vorn {
namespace {

TEST(FileLock, OneHolderAtATimeAndNothingLeftBehind) {
  testing::TempDir temp;
  std::string path = temp.path() + "/x.lock";
  {
    std::optional<FileLock> first = FileLock::tryLock(path);
    ASSERT_TRUE(first);
    EXPECT_FALSE(FileLock::tryLock(path));
    std::optional<FileLock> moved = std::move(first);
    EXPECT_FALSE(FileLock::tryLock(path));
  }
  EXPECT_TRUE(pathMissing(path));
  EXPECT_TRUE(FileLock::tryLock(path));
  EXPECT_THROW(FileLock::tryLock(temp.path() + "/missing/x.lock"), Error);
}

}  // namespace
}  // namespace vorn
