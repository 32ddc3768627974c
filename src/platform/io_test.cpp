/*
 * Checks read_line on the descriptor reader against pipes and /dev/zero, and the limit of the test
 * string reader. OpenPipe keeps the write end open and the read end non-blocking, so a reader that
 * waited for the end of input would throw instead of returning a line.
 */
#include "platform/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/testing/fakes.h"

namespace qm::platform {
namespace {

// A pipe whose writer stays open: a reader that waited for the end of input
// would fail (the read end does not block) instead of returning a line.
struct OpenPipe {
  OpenPipe() {
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    reader = fd_reader(fds[0]);
  }
  ~OpenPipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void write(std::string_view bytes) { EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  int fds[2] = {-1, -1};
  std::unique_ptr<Reader> reader;
};

TEST(FdReader, ALineReturnsBeforeTheEndOfInput) {
  OpenPipe pipe;
  // The carriage return stays in the line. "thi" stays pending; only two lines are asked for,
  // since a third read on the empty pipe would fail.
  pipe.write("qmk_token\r\nsecond\nthi");
  std::string line;
  EXPECT_TRUE(pipe.reader->read_line(line, 64));
  EXPECT_EQ(line, "qmk_token\r");
  EXPECT_TRUE(pipe.reader->read_line(line, 64));
  EXPECT_EQ(line, "second");
}

TEST(FdReader, ALineOfExactlyTheLimitIsRead) {
  OpenPipe pipe;
  // 100 bytes sit exactly at the limit; the 101 that follow exceed it by one.
  pipe.write(std::string(100, 'a') + "\n" + std::string(101, 'b') + "\n");
  std::string line;
  EXPECT_TRUE(pipe.reader->read_line(line, 100));
  EXPECT_EQ(line, std::string(100, 'a'));
  try {
    pipe.reader->read_line(line, 100);
    ADD_FAILURE();
  } catch (const LineTooLong& error) {
    EXPECT_EQ(error.chain(), "a line longer than 100 bytes");
  }
}

TEST(FdReader, InputThatNeverEndsALineStopsAtTheLimit) {
  int zero = ::open("/dev/zero", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(zero, 0);
  std::unique_ptr<Reader> reader = fd_reader(zero);
  std::string line;
  // /dev/zero never yields a line feed, so only the limit stops the read.
  EXPECT_THROW(reader->read_line(line, std::size_t{64} * 1024), LineTooLong);
  ::close(zero);
}

TEST(FdReader, TheLastLineNeedsNoLineFeed) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // The write end is closed, so the read after "last" returns 0; "last" is exactly the limit of 4.
  ASSERT_EQ(::write(fds[1], "one\nlast", 8), 8);
  ::close(fds[1]);
  std::unique_ptr<Reader> reader = fd_reader(fds[0]);
  std::string line;
  EXPECT_TRUE(reader->read_line(line, 4));
  EXPECT_EQ(line, "one");
  EXPECT_TRUE(reader->read_line(line, 4));
  EXPECT_EQ(line, "last");
  // At the end of input the line is left empty.
  EXPECT_FALSE(reader->read_line(line, 4));
  EXPECT_EQ(line, "");
  ::close(fds[0]);
}

TEST(StringReader, LinesWithinTheLimit) {
  testing::StringReader reader("abc\nabcd\nabcde");
  std::string line;
  EXPECT_TRUE(reader.read_line(line, 4));
  EXPECT_EQ(line, "abc");
  EXPECT_TRUE(reader.read_line(line, 4));
  EXPECT_EQ(line, "abcd");
  // "abcde" is one byte over the limit of 4.
  EXPECT_THROW(reader.read_line(line, 4), LineTooLong);
}

}  // namespace
}  // namespace qm::platform
