// rename_file on the real file system and on the in-memory one: the same
// outcomes, so that code tested against the fake behaves alike for real.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/testing/fakes.h"
#include "platform/testing/memory_file_system.h"

namespace qm::platform {
namespace {

using testing::MemoryFileSystem;
using testing::TempDir;

void expect_error(const std::function<void()>& fn, const std::string& message) {
  try {
    fn();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const core::Error& error) {
    EXPECT_EQ(error.message(), message);
  }
}

// Runs the same script on a file system rooted at `root`.
void rename_script(FileSystem& files, const std::filesystem::path& root) {
  files.create_directories(root / "dir", Access::Private);
  files.write_file(root / "a", "first", Access::Private);
  files.write_file(root / "b", "second", Access::Private);

  files.rename_file(root / "a", root / "b");  // replaces b
  EXPECT_EQ(files.read_file(root / "b", 100), "first");
  EXPECT_EQ(files.stat(root / "a", false).type, FileType::Missing);

  expect_error([&] { files.rename_file(root / "a", root / "c"); }, "No such file or directory (os error 2)");
  expect_error([&] { files.rename_file(root / "b", root / "dir"); }, "Is a directory (os error 21)");
  expect_error([&] { files.rename_file(root / "b", root / "missing" / "c"); },
               "No such file or directory (os error 2)");
  EXPECT_EQ(files.read_file(root / "b", 100), "first");
}

TEST(RenameFile, RealFileSystem) {
  TempDir dir;
  rename_script(real_file_system(), dir.path());
}

TEST(RenameFile, MemoryFileSystem) {
  MemoryFileSystem files;
  rename_script(files, "/root");
  files.fail_writes = "read-only file system";
  expect_error([&] { files.rename_file("/root/b", "/root/c"); }, "read-only file system");
}

}  // namespace
}  // namespace qm::platform
