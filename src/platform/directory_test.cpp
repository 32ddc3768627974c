// Directory handles on the real file system and on the in-memory one: what
// is done through a handle is done in its folder wherever that has gone,
// never through a link, never into another mount.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/testing/fakes.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/users.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// Runs each test twice, on the real file system under a temporary folder (parameter true) and on
// the in-memory one under /work (false), so both must give the same results and error texts.
class DirectoryHandles : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      files = &real_file_system();
      root = temp.path();
    } else {
      files = &memory;
      root = "/work";
      memory.add_directory(root);
    }
    // Every test starts from a handle to the root, from which its folders are made.
    top = files->open_directory(root);
    ASSERT_TRUE(top);
  }
  // The real file system needs an actual directory symlink, while the in-memory one records the
  // link.
  void link(const fs::path& at, const fs::path& target) {
    if (GetParam()) {
      fs::create_directory_symlink(target, at);
    } else {
      memory.add_symlink(at, target);
    }
  }
  // Turns a thrown error into its full message chain so expected texts can be compared; "(no
  // error)" marks a call that did not throw.
  std::string error_of(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const core::Error& error) {
      return error.chain();
    }
    return "(no error)";
  }

  testing::TempDir temp;
  testing::MemoryFileSystem memory;
  FileSystem* files = nullptr;
  fs::path root;
  std::unique_ptr<Directory> top;
};

TEST_P(DirectoryHandles, AHandleFollowsItsFolderWhateverIsPutAtItsPath) {
  std::unique_ptr<Directory> held = top->create_directory("a", Access::Shared, true);
  held->write_new_file("before.toml", "1", Access::Shared);
  files->create_directories(root / "outside", Access::Shared);
  // The folder is moved away by path while held still refers to it.
  files->rename_directory(root / "a", root / "moved");
  // A link to another folder now stands at the old path; nothing done through held may land there.
  link(root / "a", root / "outside");

  held->write_new_file("new.toml", "2", Access::Shared);
  held->rewrite_file("before.toml", "3", Access::Shared);
  EXPECT_TRUE(held->remove_file("before.toml"));
  // Only the new file is left in the moved folder: the rewrite and the removal also went there.
  EXPECT_EQ(files->list_directory(root / "moved"), (std::vector<DirEntry>{{"new.toml", FileType::Regular}}));
  EXPECT_TRUE(files->list_directory(root / "outside").empty());
  // The same inode shows the handle still names the moved folder.
  EXPECT_EQ(held->info().inode, files->stat(root / "moved", false).inode);
}

TEST_P(DirectoryHandles, OpeningRefusesALinkAndAnythingButAFolder) {
  files->create_directories(root / "dir", Access::Shared);
  files->write_file(root / "file", "x", Access::Shared);
  link(root / "link", root / "dir");
  // A missing name gives nullptr, not an error.
  EXPECT_EQ(top->open_directory("missing", true), nullptr);
  EXPECT_NE(top->open_directory("dir", true), nullptr);
  // Opening refuses the link even though it points at a real folder.
  EXPECT_EQ(error_of([&] { top->open_directory("link", true); }), (root / "link").string() + " is a symbolic link");
  // create_directory accepts the existing entry, then refuses it while opening, so the message is
  // the same.
  EXPECT_EQ(error_of([&] { top->create_directory("link", Access::Shared, true); }),
            (root / "link").string() + " is a symbolic link");
  EXPECT_EQ(error_of([&] { top->open_directory("file", true); }),
            "opening " + (root / "file").string() + ": Not a directory (os error 20)");
  // The name check fails before any system call is made.
  EXPECT_EQ(error_of([&] { top->open_directory("../x", true); }), "\"../x\" is no name of a directory entry");
  EXPECT_EQ(top->read_file("missing", 10), std::nullopt);
  // Reading does not follow a link; the error is ELOOP.
  EXPECT_EQ(error_of([&] { top->read_file("link", 10); }), "Too many levels of symbolic links (os error 40)");
}

TEST_P(DirectoryHandles, NamesMoveBetweenHandlesAndManyGoTogether) {
  std::unique_ptr<Directory> from = top->create_directory("from", Access::Shared, true);
  std::unique_ptr<Directory> to = top->create_directory("to", Access::Shared, true);
  std::vector<std::string> names;
  // Forty files give remove_files a batch of many names.
  for (int i = 0; i < 40; ++i) {
    names.push_back("f" + std::to_string(i));
    from->write_new_file(names.back(), "x", Access::Shared);
  }
  ASSERT_TRUE(from->link_file("f0", *to, "linked"));
  from->rename_file("f1", *to, "renamed");
  EXPECT_EQ(to->list(), (std::vector<DirEntry>{{"linked", FileType::Regular}, {"renamed", FileType::Regular}}));
  // Two links: the original name and the one made in the other folder.
  EXPECT_EQ(from->stat("f0").links, 2u);
  from->remove_files(names);
  EXPECT_TRUE(from->list().empty());

  std::unique_ptr<Directory> sub = from->create_directory("sub", Access::Shared, true);
  top->create_directory("taken", Access::Shared, true);
  // An existing empty folder at the target is refused, not replaced.
  EXPECT_EQ(error_of([&] { from->rename_directory("sub", *top, "taken"); }), "File exists (os error 17)");
  from->rename_directory("sub", *top, "sub");
  // The handle of the moved folder still refers to it under its new parent.
  EXPECT_EQ(sub->info().inode, top->stat("sub").inode);
  from->write_new_file("f", "x", Access::Shared);
  from->create_directory("d", Access::Shared, true);
  // Removal stops at "d"; "f" before it has already been removed.
  EXPECT_EQ(error_of([&] {
              from->remove_files({"f", "d"});
            }),
            "removing " + (root / "from" / "d").string() + ": Is a directory (os error 21)");
  // Only the directory that failed is left.
  EXPECT_EQ(from->list(), (std::vector<DirEntry>{{"d", FileType::Directory}}));
}

// Names the two runs Real and InMemory in test output.
INSTANTIATE_TEST_SUITE_P(RealAndInMemory, DirectoryHandles, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Real" : "InMemory"; });

// Only the in-memory file system is used, since it can mark a folder as a mount point without
// mounting anything.
TEST(DirectoryHandlesInMemory, AMountPointIsEnteredOnlyWhereMountsAreAllowed) {
  testing::MemoryFileSystem memory;
  memory.add_directory("/w/mounted");
  memory.add_mount_point("/w/mounted");
  std::unique_ptr<Directory> top = memory.open_directory("/w");
  // With same_file_system false the mount point is entered.
  EXPECT_NE(top->open_directory("mounted", false), nullptr);
  try {
    top->open_directory("mounted", true);
    ADD_FAILURE() << "entered";
  } catch (const core::Error& error) {
    EXPECT_EQ(error.chain(),
              "/w/mounted is a mount point: the run does not go into another file system there; unmount it, then run "
              "this again");
  }
}

// Root passes every mode check: a normal user finds out what the owner of
// a folder may give itself back.
TEST(DirectoryHandlesOfAUser, TheOwnerGivesItsFolderItsRightsBackAndNoOneElseCan) {
  // The rest of this test runs as a normal user, since root passes every mode check.
  testing::TempDir temp;
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  const std::uint32_t user = testing::normal_user();
  testing::give_to(temp.path(), user);
  const std::string result = testing::as_user(user, [&] {
    FileSystem& files = real_file_system();
    std::unique_ptr<Directory> top = files.open_directory(temp.path());
    std::unique_ptr<Directory> dir = top->create_directory("ro", Access::Shared, true);
    dir->write_new_file("a", "x", Access::Shared);
    ::chmod((temp.path() / "ro").c_str(), 0555);
    std::string seen = dir->may_change() ? "may change; " : "may not change; ";
    try {
      dir->remove_file("a");
    } catch (const core::Error& error) {
      seen += error.chain() + "; ";
    }
    // allow_owner restores owner write and search on the held folder, after which the removal
    // succeeds.
    dir->allow_owner();
    seen += dir->may_change() ? "may change; " : "may not change; ";
    seen += dir->remove_file("a") ? "removed; " : "not there; ";
    top->create_directory("closed", Access::Shared, true);
    ::chmod((temp.path() / "closed").c_str(), 0);
    try {
      top->open_directory("closed", true);
    } catch (const core::Error& error) {
      seen += error.chain() + "; ";
    }
    top->allow_owner_of("closed");
    seen += top->open_directory("closed", true) ? "opened" : "gone";
    return seen;
  });
  // The expected trace, in order: refused while read-only, allowed after allow_owner, opened after
  // allow_owner_of.
  EXPECT_EQ(result, "may not change; Permission denied (os error 13); may change; removed; opening " +
                        (temp.path() / "closed").string() + ": Permission denied (os error 13); opened");
  // The remaining check needs a second user to switch to.
  if (!testing::can_switch_users()) return;
  // One who does not own it cannot.
  ASSERT_EQ(::chmod((temp.path() / "ro").c_str(), 0555), 0);
  // allow_owner refuses a caller that does not own the folder: "Operation not permitted (os error
  // 1)".
  EXPECT_EQ(testing::as_user(testing::other_user(),
                             [&] {
                               std::unique_ptr<Directory> dir = real_file_system().open_directory(temp.path() / "ro");
                               try {
                                 dir->allow_owner();
                               } catch (const core::Error& error) {
                                 return error.chain();
                               }
                               return std::string("allowed");
                             }),
            "Operation not permitted (os error 1)");
}

}  // namespace
}  // namespace qm::platform
