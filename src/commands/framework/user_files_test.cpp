/*
 * Tests path joining and the reads done by read_text_file and read_json_file. For each case the
 * context's file system is swapped for an in-memory one holding text, JSON, bytes that are not
 * UTF-8, a directory, a special file and a symlink. A subclass checks the byte limit those readers
 * ask for.
 */
#include "commands/framework/user_files.h"

#include <gtest/gtest.h>

#include "commands/framework/command_helpers.h"
#include "commands/testing/test_context.h"
#include "core/error.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using core::Json;
using platform::testing::MemoryFileSystem;
using testing::TestContext;

// Refuses every read as too large, and notes the limit it was asked for.
class LimitedFileSystem : public MemoryFileSystem {
 public:
  // Records the limit and throws FileTooLarge before reading anything, so the test sees exactly
  // what the caller passed.
  std::string read_file(const std::filesystem::path&, std::size_t limit) override {
    asked_limit = limit;
    throw platform::FileTooLarge(limit);
  }
  std::size_t asked_limit = 0;
};

TEST(UserFiles, PathsAreResolvedAgainstTheWorkingDirectory) {
  TestContext t;
  t.ctx.working_dir = "/home/ana/work";
  EXPECT_EQ(resolve_user_path(t.ctx, "defs/ldap.json"), "/home/ana/work/defs/ldap.json");
  EXPECT_EQ(resolve_user_path(t.ctx, "/etc/ldap.json"), "/etc/ldap.json");
  // "-" is an ordinary relative name here and is joined like any other path.
  EXPECT_EQ(resolve_user_path(t.ctx, "-"), "/home/ana/work/-");
}

TEST(UserFiles, ReadsAndTheirFailures) {
  struct Case {
    const char* name;
    const char* path;
    bool json;
    // For a JSON case this is the parsed value written back as compact JSON, so white space around
    // the JSON does not count.
    std::string result;  // the text read, or the compact JSON
    std::string error;
  } cases[] = {
      {"text", "/w/hosts.csv", false, "key,host\nsrv,db1\n", ""},
      {"JSON with white space around it", "/w/conn.json", true, R"({"name":"ldap"})", ""},
      {"missing", "/w/nope.json", true, "", "/w/nope.json: No such file or directory (os error 2)"},
      {"a directory", "/w/dir", false, "", "/w/dir: Is a directory (os error 21)"},
      {"a FIFO", "/w/pipe", true, "", "/w/pipe: not a regular file"},
      {"a link to a file", "/w/link.json", true, R"({"name":"ldap"})", ""},
      {"not UTF-8", "/w/latin1.csv", false, "", "/w/latin1.csv: stream did not contain valid UTF-8"},
      {"not UTF-8 as JSON", "/w/latin1.csv", true, "", "/w/latin1.csv: stream did not contain valid UTF-8"},
      {"not JSON", "/w/hosts.csv", true, "", "/w/hosts.csv: expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    TestContext t;
    MemoryFileSystem files;
    files.add_file("/w/hosts.csv", "key,host\nsrv,db1\n");
    files.add_file("/w/conn.json", "\n  {\"name\": \"ldap\"}  \n");
    // This file holds a byte that is not valid UTF-8, and both the text read and the JSON read
    // refuse it before any parsing.
    files.add_file("/w/latin1.csv", "key,host\nsrv,m\xfcnchen\n");
    files.add_directory("/w/dir");
    files.add_special("/w/pipe");
    // The relative target resolves next to the link, so the read yields conn.json's content.
    files.add_symlink("/w/link.json", "conn.json");
    // The context holds a raw pointer to the local file system, so it is valid only for this
    // iteration.
    t.ctx.system.files = &files;
    try {
      std::string result =
          c.json ? core::to_compact_json(read_json_file(t.ctx, c.path)) : read_text_file(t.ctx, c.path);
      EXPECT_EQ(result, c.result) << c.name;
      EXPECT_EQ(c.error, "") << c.name;
    } catch (const core::Error& error) {
      EXPECT_EQ(error.chain(), c.error) << c.name;
    }
  }
}

TEST(UserFiles, AFileOverTheLimitIsRefused) {
  TestContext t;
  LimitedFileSystem files;
  t.ctx.system.files = &files;
  try {
    read_text_file(t.ctx, "/w/disk.img");
    ADD_FAILURE() << "read a file over the limit";
  } catch (const core::Error& error) {
    // 67108864 is 64 * 1024 * 1024, the limit that read_text_file passes down.
    EXPECT_EQ(error.chain(), "/w/disk.img: larger than 67108864 bytes");
  }
  EXPECT_EQ(files.asked_limit, kMaxUserFileBytes);
  EXPECT_EQ(kMaxUserFileBytes, 64u * 1024 * 1024);
}

}  // namespace
}  // namespace qm::commands
