#include "base/reader_gone.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn {
namespace {

TEST(ReaderGone, OnlyOncePipeOrSocketHasNoReader) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  EXPECT_FALSE(readerGone(pipeEnds[1]));
  ::close(pipeEnds[0]);
  EXPECT_TRUE(readerGone(pipeEnds[1]));
  ::close(pipeEnds[1]);

  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EXPECT_FALSE(readerGone(pair[1]));
  ::close(pair[0]);
  EXPECT_TRUE(readerGone(pair[1]));
  ::close(pair[1]);

  int null = ::open("/dev/null", O_WRONLY);
  EXPECT_FALSE(readerGone(null));
  ::close(null);
  EXPECT_FALSE(readerGone(-1));
}

}  // namespace
}  // namespace vorn
