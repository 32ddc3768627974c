// Lock files on the real file system, taken by normal users: root passes
// every mode check, and CI runs the tests as root, so each test acts as the
// users of testing/users.h (those of a second user are skipped when the
// tests run as a normal user).
#include "platform/lock_file_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/testing/fakes.h"
#include "platform/testing/users.h"
#include "platform/user_name.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// A user who may neither change nor read the copies below: "nobody".
constexpr std::uint32_t kOutsider = 65534;

std::string octal_mode_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::strerror(errno);
  return fmt::format("{:04o}", info.st_mode & 07777);
}

// Takes the lock on `file` as `user`: "taken 0600" with the file's mode
// once taken, "held by another", or the error's line.
std::string take_lock_as(std::uint32_t user, const fs::path& file, LockMode mode = LockMode::Exclusive,
                         LockWait wait = LockWait::NoWait) {
  return testing::as_user(user, [&] {
    try {
      std::unique_ptr<FileLock> held = real_file_system().lock(file, mode, wait, Access::Shared);
      if (!held) return std::string("held by another");
      return "taken " + octal_mode_of(file);
    } catch (const core::Error& error) {
      return error.chain();
    }
  });
}

// Opens the file as `user` for reading, as `flock -s` does.
std::string open_as(std::uint32_t user, const fs::path& file) {
  return testing::as_user(user, [&] {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string(std::strerror(errno));
    ::close(fd);
    return std::string("opened");
  });
}

// A folder `copy` of the user's with the mode, in a temporary directory
// every user may pass through.
fs::path user_folder(const testing::TempDir& temp, std::uint32_t folder_mode) {
  const fs::path dir = temp.path() / "copy";
  fs::create_directory(dir);
  EXPECT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  testing::give_to(temp.path(), testing::normal_user());
  EXPECT_EQ(::chmod(dir.c_str(), folder_mode), 0);  // after the chown, which may clear set-group-ID
  return dir;
}

// "group 64010 0660": the group and the mode of the file.
std::string group_and_mode_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::strerror(errno);
  return fmt::format("group {} {:04o}", info.st_gid, info.st_mode & 07777);
}

// Whether the test users can be made members of each other's groups (root
// may give a process supplementary groups).
bool can_give_groups() {
  return testing::can_switch_users() && testing::as_member(testing::normal_user(), {testing::other_user()},
                                                           [] { return std::string("member"); }) == "member";
}

// Runs the command between the backticks of `line` as `user`, a member of
// `groups`, as one who follows the line's advice would.
std::string follow_as(std::uint32_t user, const std::vector<std::uint32_t>& groups, const std::string& line) {
  const std::size_t open = line.find('`');
  const std::size_t close = line.find('`', open + 1);
  if (open == std::string::npos || close == std::string::npos) return "no command in: " + line;
  const std::string command = line.substr(open + 1, close - open - 1);
  return testing::as_member(
      user, groups, [&] { return std::system(command.c_str()) == 0 ? std::string("done") : "failed: " + command; });
}

// A lock file of the owner's with the mode, as an earlier release (or the
// owner's chmod) left it.
fs::path owned_lock_file(const fs::path& dir, std::uint32_t mode) {
  const fs::path file = dir / "lock";
  real_file_system().write_file(file, "", Access::Shared);
  testing::give_to(file, testing::normal_user());
  EXPECT_EQ(::chmod(file.c_str(), mode), 0);
  return file;
}

// A folder made read-only for a while (0555) had its owner's lock files
// narrowed to what that folder grants, 0000: every run of the owner after
// it failed with "Permission denied". The owner keeps read and write, and a
// lock file left at 0000 is given them back and taken.
TEST(LockFilesAsUsers, ItsOwnerNeverLosesReadAndWrite) {
  struct Case {
    const char* name;
    std::uint32_t folder;
    std::uint32_t file;
    LockMode mode;
    const char* result;
  };
  const std::vector<Case> cases = {
      {"a shared lock in a folder read-only for a while", 0555, 0600, LockMode::Shared, "taken 0600"},
      {"an exclusive one there", 0555, 0644, LockMode::Exclusive, "taken 0600"},
      {"left at 0000", 0755, 0000, LockMode::Exclusive, "taken 0600"},
      {"left read-only", 0755, 0400, LockMode::Shared, "taken 0600"},
  };
  for (const Case& c : cases) {
    testing::TempDir temp;
    const fs::path dir = user_folder(temp, 0755);
    const fs::path file = owned_lock_file(dir, c.file);
    ASSERT_EQ(::chmod(dir.c_str(), c.folder), 0);
    EXPECT_EQ(take_lock_as(testing::normal_user(), file, c.mode), c.result) << c.name;
  }
}

// A lock file with other names had the mode of the file behind them
// narrowed (a file of the owner's elsewhere, 0664, became 0600). It is
// never changed: one others may open is refused, one they may not is
// taken as it is.
TEST(LockFilesAsUsers, AHardLinkedLockFileLeavesItsOtherNameAlone) {
  struct Case {
    const char* name;
    std::uint32_t folder;
    std::uint32_t outside;  // the mode of the file the lock file is a link to
    std::string result;     // {file} stands for the lock file's path
  };
  const std::string refused =
      "{file} lets users who may not change its folder take it (it belongs to {owner}, mode {mode}), and it has other "
      "names (hard links), which a chmod would change too: remove it while no run is using it (the next run makes a "
      "new one)";
  const std::vector<Case> cases = {
      {"readable by all", 0755, 0664, refused},
      {"readable by all, in a group-shared folder", 02775, 0664, refused},
      {"its owner's alone", 0755, 0600, "taken 0600"},
  };
  for (const Case& c : cases) {
    testing::TempDir temp;
    const fs::path dir = user_folder(temp, c.folder);
    const fs::path outside = owned_lock_file(temp.path(), c.outside);
    const fs::path file = dir / "lock";
    fs::create_hard_link(outside, file);
    const std::string expected = fmt::format(fmt::runtime(c.result), fmt::arg("file", file.string()),
                                             fmt::arg("owner", user_name(testing::normal_user())),
                                             fmt::arg("mode", fmt::format("{:04o}", c.outside)));
    EXPECT_EQ(take_lock_as(testing::normal_user(), file), expected) << c.name;
    EXPECT_EQ(octal_mode_of(outside), fmt::format("{:04o}", c.outside)) << c.name;
  }
}

// A lock file of another member of a group-shared copy (folder 2775) that
// others may open, 0666, was never narrowed (the run did not own it), so a
// user who may not change the copy could hold back its members' moves for
// as long as it liked. Their runs refuse it at once, never waiting, and
// say who should change its mode; its owner's run narrows it.
TEST(LockFilesAsUsers, AnotherMembersLockFileThatOthersMayOpenIsRefused) {
  if (!testing::can_switch_users()) GTEST_SKIP() << "needs a second user: run as root";
  testing::TempDir temp;
  const fs::path dir = user_folder(temp, 02775);
  const fs::path file = dir / "lock";
  real_file_system().write_file(file, "", Access::Shared);
  ASSERT_EQ(::lchown(file.c_str(), testing::other_user(), testing::normal_user()), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  const std::string owner = user_name(testing::other_user());
  // Waiting, it would wait for whoever holds it: it is refused before that.
  EXPECT_EQ(take_lock_as(testing::normal_user(), file, LockMode::Exclusive, LockWait::Wait),
            fmt::format("{0} lets users who may not change its folder take it (it belongs to {1}, mode 0666): ask {1} "
                        "or root to run `chmod 0660 {0}`",
                        file.string(), owner));
  EXPECT_EQ(octal_mode_of(file), "0666");
  EXPECT_EQ(take_lock_as(testing::other_user(), file), "taken 0660");
  EXPECT_EQ(take_lock_as(testing::normal_user(), file), "taken 0660");
  EXPECT_EQ(open_as(kOutsider, file), "Permission denied");
}

// A member of a group-shared copy whose lock files were in its own group
// (chgrp qa2), 0660, was told to make them 0600 (the members shut out by
// the group alone), and then to run the command as their owner. The lines
// name the chgrp to the folder's group that lets the members in; its
// owner, a member, follows it, and the other member takes the lock.
TEST(LockFilesAsUsers, AMembersLockFileInItsOwnGroupIsGivenTheFoldersGroup) {
  if (!can_give_groups()) GTEST_SKIP() << "needs a second user and supplementary groups: run as root";
  struct Case {
    const char* name;
    std::uint32_t mode;
    const char* line;  // {0}: the file, {1}: its owner, {2}: the folder's group
  };
  const std::vector<Case> cases = {
      {"refused: its group may open it", 0660,
       "{0} lets users who may not change its folder take it (it belongs to {1}, mode 0660): ask {1} or root to run "
       "`chgrp {2} {0} && chmod 0660 {0}`"},
      {"kept out by its mode", 0600,
       "{0} belongs to {1}, mode 0600: ask {1} or root to run `chgrp {2} {0} && chmod 0660 {0}`, or run the command "
       "as {1}"},
  };
  for (const Case& c : cases) {
    testing::TempDir temp;
    const fs::path dir = user_folder(temp, 02775);  // of the normal user's group
    const fs::path file = dir / "lock";
    real_file_system().write_file(file, "", Access::Shared);
    testing::give_to(file, testing::other_user());  // and to its own group
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    const std::string line = take_lock_as(testing::normal_user(), file);
    EXPECT_EQ(line, fmt::format(fmt::runtime(c.line), file.string(), user_name(testing::other_user()),
                                group_name(testing::normal_user())))
        << c.name;
    EXPECT_EQ(follow_as(testing::other_user(), {testing::normal_user()}, line), "done") << c.name;
    EXPECT_EQ(take_lock_as(testing::normal_user(), file), "taken 0660") << c.name;
    EXPECT_EQ(open_as(kOutsider, file), "Permission denied") << c.name;
  }
}

// In a group-shared folder without set-group-ID (0775, not 2775) a new
// lock file took its maker's group, whose bits were then narrowed
// away: the other members were shut out. A maker who is a member of the
// folder's group gives it that group; one who is not leaves it as it was,
// and the other members are told what lets them in.
TEST(LockFilesAsUsers, ANewLockFileInAFolderWithoutSetGroupIdTakesTheFoldersGroup) {
  if (!can_give_groups()) GTEST_SKIP() << "needs a second user and supplementary groups: run as root";
  const std::uint32_t normal = testing::normal_user();
  const std::uint32_t other = testing::other_user();
  struct Case {
    const char* name;
    std::uint32_t folder_group;
    std::uint32_t maker;
    std::vector<std::uint32_t> maker_groups;  // besides its own
    std::uint32_t taker;                      // a member of the folder's group by its own
    std::string made;
    std::string taken;  // {0}: the file
  };
  const std::string denied = fmt::format(
      "{{0}} belongs to {0}, mode 0600: ask {0} or root to run `chgrp {1} {{0}} && chmod 0660 {{0}}`, or "
      "run the command as {0}",
      user_name(normal), group_name(other));
  const std::vector<Case> cases = {
      {"a member", normal, other, {normal}, normal, fmt::format("group {} 0660", normal), "taken 0660"},
      {"its owner, a member", other, normal, {other}, other, fmt::format("group {} 0660", other), "taken 0660"},
      {"its owner, no member", other, normal, {}, other, fmt::format("group {} 0600", normal), denied},
  };
  for (const Case& c : cases) {
    testing::TempDir temp;
    const fs::path dir = user_folder(temp, 0775);
    ASSERT_EQ(::lchown(dir.c_str(), uid_t(-1), c.folder_group), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0775), 0);
    const fs::path file = dir / "lock";
    const std::string made = testing::as_member(c.maker, c.maker_groups, [&] {
      ::umask(002);  // one that leaves the group its write
      return real_file_system().lock(file, LockMode::Exclusive, LockWait::NoWait, Access::Shared) != nullptr
                 ? group_and_mode_of(file)
                 : std::string("held by another");
    });
    EXPECT_EQ(made, c.made) << c.name;
    EXPECT_EQ(take_lock_as(c.taker, file), fmt::format(fmt::runtime(c.taken), file.string())) << c.name;
  }
}

// A user refused a lock file by its mode read only "Permission denied". It
// is told whose file it is, its mode, and what lets it in.
TEST(LockFilesAsUsers, AUserKeptOutByTheModeIsToldWhoseFileItIs) {
  if (!testing::can_switch_users()) GTEST_SKIP() << "needs a second user: run as root";
  struct Case {
    const char* name;
    std::uint32_t folder;
    const char* fix;  // {0}: the file, {1}: its owner
  };
  const std::vector<Case> cases = {
      {"in a group-shared folder", 02775, "ask {1} or root to run `chmod 0660 {0}`, or run the command as {1}"},
      {"in a folder of one user", 0755, "run the command as {1}"},
  };
  for (const Case& c : cases) {
    testing::TempDir temp;
    const fs::path dir = user_folder(temp, c.folder);
    const fs::path file = dir / "lock";
    real_file_system().write_file(file, "", Access::Shared);
    ASSERT_EQ(::lchown(file.c_str(), testing::other_user(), testing::normal_user()), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const std::string owner = user_name(testing::other_user());
    EXPECT_EQ(take_lock_as(testing::normal_user(), file),
              fmt::format(fmt::runtime("{0} belongs to {1}, mode 0600: " + std::string(c.fix)), file.string(), owner))
        << c.name;
  }
}

// A run as root (`sudo quillctl status` in a user's copy) made lock files
// that only root could open: every run of the copy's owner after it was
// refused. The lock file root makes in another user's folder is that
// user's.
TEST(LockFilesAsUsers, ALockFileMadeByRootsRunIsTheFolderOwners) {
  if (!testing::can_switch_users()) GTEST_SKIP() << "needs root and a second user: run as root";
  testing::TempDir temp;
  const fs::path dir = user_folder(temp, 0755);
  const fs::path file = dir / "lock";
  EXPECT_NE(real_file_system().lock(file, LockMode::Shared, LockWait::NoWait, Access::Shared), nullptr);
  EXPECT_EQ(take_lock_as(testing::normal_user(), file), "taken 0600");
  EXPECT_EQ(real_file_system().stat(file, false).owner, testing::normal_user());
}

// Another user who may read a working copy but not change it opened its
// lock files and held them (flock(2) takes a descriptor opened for
// reading), holding back every run of the copy's owner. Once the owner has
// taken a lock file, such a user cannot open it.
TEST(LockFilesAsUsers, AUserWhoMayOnlyReadTheFolderCannotOpenItsLockFile) {
  if (!testing::can_switch_users()) GTEST_SKIP() << "needs a second user: run as root";
  testing::TempDir temp;
  const fs::path dir = user_folder(temp, 0755);
  const fs::path file = owned_lock_file(dir, 0644);  // as an earlier release made it
  EXPECT_EQ(open_as(testing::other_user(), file), "opened");
  EXPECT_EQ(take_lock_as(testing::normal_user(), file), "taken 0600");
  EXPECT_EQ(open_as(testing::other_user(), file), "Permission denied");
}

// Through an open folder, as code that holds the folder's descriptor
// takes its locks: the name is within it, the messages name `shown`.
TEST(LockFilesAsUsers, ALockFileOfAnOpenFolder) {
  testing::TempDir temp;
  const fs::path dir = user_folder(temp, 0755);
  fs::create_hard_link(owned_lock_file(temp.path(), 0644), dir / "linked");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  testing::give_to(dir, testing::normal_user());
  const std::string result = testing::as_user(testing::normal_user(), [&] {
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto outcome = [&](const char* name) {
      try {
        const int fd = open_lock_file(dir_fd, name, fs::path("/shown") / name, Access::Shared);
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        return fmt::format("{} {}", locked ? "locked" : "held by another", octal_mode_of(dir / name));
      } catch (const core::Error& error) {
        return error.chain();
      }
    };
    // The first descriptor stays open, and its lock with it.
    std::string lines = outcome("lock");
    for (const char* name : {"lock", "fifo", "linked"}) lines += "\n" + outcome(name);
    return lines;
  });
  EXPECT_EQ(result, fmt::format("locked 0600\nheld by another 0600\nnot a regular file\n/shown/linked lets users who "
                                "may not change its folder take it (it belongs to {}, mode 0644), and it has other "
                                "names (hard links), which a chmod would change too: remove it while no run is using "
                                "it (the next run makes a new one)",
                                user_name(testing::normal_user())));
}

// The names the lines give users and groups, the number where the system
// has none.
TEST(UserNames, ANameOrTheNumber) {
  EXPECT_EQ(user_name(0), "root");
  EXPECT_EQ(group_name(0), "root");
  EXPECT_EQ(user_name(testing::other_user()), std::to_string(testing::other_user()));
  EXPECT_EQ(group_name(testing::other_user()), std::to_string(testing::other_user()));
}

}  // namespace
}  // namespace qm::platform
