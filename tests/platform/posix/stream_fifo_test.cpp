// Stream I/O on plain POSIX pipes, which are not sockets: a write after
// the reader has gone is the end of the stream, not a SIGPIPE that ends the
// process, and reads see the end of data.
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "platform/stream.h"

TEST(StreamFifo, ClosedEndsAreTheEndOfTheStream) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  size_t done = 1;
  close(fds[0]);
  EXPECT_EQ(stream_write(fds[1], nullptr, nullptr, 1000, "x", 1, &done), werr::broken_pipe);
  EXPECT_EQ(done, 0u);
  close(fds[1]);

  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  close(fds[1]);
  char buf[8];
  EXPECT_EQ(stream_read(fds[0], nullptr, nullptr, 1000, buf, 4, sizeof buf, &done), werr::broken_pipe);
  EXPECT_EQ(done, 2u);
  close(fds[0]);
}
