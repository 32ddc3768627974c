#include "commands/output/spool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using platform::testing::MemoryFileSystem;

// Appends the pieces to a spool of 10 bytes of memory; gives all it writes.
std::string spooled(MemoryFileSystem& files, const std::vector<std::string>& pieces) {
  Spool spool(files, 10);
  std::string expected;
  for (const std::string& piece : pieces) {
    spool.append(piece);
    expected += piece;
  }
  EXPECT_EQ(spool.size(), expected.size());
  std::string written;
  spool.write_to([&](std::string_view piece) { written += piece; });
  EXPECT_EQ(written, expected);
  return written;
}

TEST(Spool, PastItsMemoryTheTextGoesToAScratchFile) {
  const std::vector<std::string> pieces = {"{\n", "  \"items\": [", "\n    1", ",\n    2", ",\n    \"\xC3\xA9\"", "\n"};

  MemoryFileSystem small;
  spooled(small, {"short", "text"});
  EXPECT_TRUE(small.scratch_files.empty());

  MemoryFileSystem files;
  const std::string text = spooled(files, pieces);
  ASSERT_EQ(files.scratch_files.size(), 1u);
  // Whatever was held when the memory was full went to the file, in order.
  const std::string& file = *files.scratch_files[0];
  EXPECT_GE(file.size(), 10u);
  EXPECT_EQ(text.substr(0, file.size()), file);
}

// A scratch file that cannot be made, or that fills up, leaves the text in
// memory: the output is whole all the same.
TEST(Spool, WithoutAScratchFileTheTextStaysInMemory) {
  const std::vector<std::string> pieces = {"0123456789", "abcdefghij", "klmnopqrstuvwxyz", "!"};

  MemoryFileSystem refused;
  refused.fail_scratch_files = "Read-only file system (os error 30)";
  spooled(refused, pieces);
  EXPECT_TRUE(refused.scratch_files.empty());

  MemoryFileSystem full;
  full.scratch_room = 15;  // the first move fits, the second stops half way
  spooled(full, pieces);
  ASSERT_EQ(full.scratch_files.size(), 1u);
  EXPECT_EQ(*full.scratch_files[0], "0123456789abcde");
}

}  // namespace
}  // namespace qm::commands
