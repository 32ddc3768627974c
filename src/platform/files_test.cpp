#include "platform/files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "platform/testing/fakes.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/users.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// The same behaviour is asked of the real file system (in a temporary
// directory) and of the in-memory one that tests use in its place.
class FileSystems : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      files = &real_file_system();
      root = temp.path();
    } else {
      files = &memory;
      root = "/work";
      memory.now_ns = 1'700'000'000'000'000'000;
      memory.add_directory(root);
    }
  }
  void link(const fs::path& at, const fs::path& target) {
    if (GetParam()) {
      fs::create_symlink(target, at);
    } else {
      memory.add_symlink(at, target);
    }
  }
  // A FIFO, or a bound socket; the in-memory one has one kind for both.
  void special(const fs::path& at, bool socket = false) {
    if (!GetParam()) {
      memory.add_special(at);
    } else if (!socket) {
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    } else {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(at.string().size(), sizeof address.sun_path);
      at.string().copy(address.sun_path, sizeof address.sun_path - 1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
      ::close(fd);
    }
  }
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
};

TEST_P(FileSystems, WritesReadsAndReplacesAtOnce) {
  const fs::path file = root / "a.toml";
  files->write_file(file, "one", Access::Shared);
  files->write_file(file, "two", Access::Private);
  EXPECT_EQ(files->read_file(file, 3), "two");
  EXPECT_EQ(files->stat(file, true).mode, 0600u);
  EXPECT_EQ(files->read_file_if_exists(root / "none", 10), std::nullopt);
  EXPECT_EQ(error_of([&] { files->read_file(root / "none", 10); }), "No such file or directory (os error 2)");
  EXPECT_EQ(error_of([&] { files->read_file(root, 10); }), "Is a directory (os error 21)");
  EXPECT_EQ(error_of([&] { files->read_file(file, 2); }), "larger than 2 bytes");
  EXPECT_THROW(files->read_file(file, 2), FileTooLarge);
  // No temporary file is left beside it.
  EXPECT_EQ(files->list_directory(root), (std::vector<DirEntry>{{"a.toml", FileType::Regular}}));
}

// Only a regular file, links followed, is read, whether the user named it
// or the program keeps it; the open never waits (a FIFO without a writer
// would hold it forever), and the refusal leaves naming the file to the
// caller.
TEST_P(FileSystems, ReadsTakeOnlyRegularFilesAndNeverWait) {
  files->write_file(root / "a.toml", "text", Access::Shared);
  files->create_directories(root / "dir", Access::Shared);
  link(root / "to-file", root / "a.toml");
  special(root / "fifo");
  link(root / "to-fifo", "fifo");
  special(root / "socket", true);
  if (!GetParam()) memory.add_special("/dev/null");
  // Each path with the text read, or the error.
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {root / "a.toml", "text"},
      {root / "to-file", "text"},
      {root / "fifo", "not a regular file"},
      {root / "to-fifo", "not a regular file"},
      {root / "socket", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {root / "dir", "Is a directory (os error 21)"},
      {root / "none", "No such file or directory (os error 2)"},
  };
  using Reader = std::function<std::string(const fs::path&)>;
  const std::vector<std::pair<const char*, Reader>> readers = {
      {"read_file", [&](const fs::path& path) { return files->read_file(path, 10); }},
      {"read_file_if_exists",
       [&](const fs::path& path) { return files->read_file_if_exists(path, 10).value_or("(none)"); }},
  };
  for (const auto& reader : readers) {
    const std::string_view name = reader.first;
    const Reader& read = reader.second;
    for (const auto& c : cases) {
      std::string text;
      const std::string error = error_of([&] { text = read(c.first); });
      const std::string expected = c.first == root / "none" && name == "read_file_if_exists" ? "(none)" : c.second;
      EXPECT_EQ(error == "(no error)" ? text : error, expected) << name << " " << c.first;
    }
    EXPECT_THROW(read(root / "fifo"), NotRegularFile) << name;
  }
  EXPECT_THROW(files->read_file(root / "a.toml", 3), FileTooLarge);
}

TEST_P(FileSystems, AWriteReplacesALinkInsteadOfFollowingIt) {
  const fs::path victim = root / "victim";
  files->write_file(victim, "keep", Access::Shared);
  link(root / "config.toml", victim);
  files->write_file(root / "config.toml", "new", Access::Private);
  EXPECT_EQ(files->read_file(victim, 100), "keep");
  EXPECT_EQ(files->stat(root / "config.toml", false).type, FileType::Regular);
  EXPECT_TRUE(files->remove_file(root / "config.toml"));
  EXPECT_FALSE(files->remove_file(root / "config.toml"));
}

TEST_P(FileSystems, DirectoriesAreMadeListedAndRemovedOnlyWhenEmpty) {
  files->create_directories(root / "a" / "b", Access::Private);
  EXPECT_EQ(files->stat(root / "a", true).mode, 0700u);
  files->create_directories(root / "a" / "b", Access::Private);  // already there: fine
  files->write_file(root / "a" / "z", "", Access::Shared);
  link(root / "a" / "m", "b");
  EXPECT_EQ(files->list_directory(root / "a"),
            (std::vector<DirEntry>{{"b", FileType::Directory}, {"m", FileType::Symlink}, {"z", FileType::Regular}}));
  EXPECT_FALSE(files->remove_empty_directory(root / "a"));
  EXPECT_TRUE(files->remove_empty_directory(root / "a" / "b"));
  EXPECT_FALSE(files->remove_empty_directory(root / "a" / "b"));
  EXPECT_EQ(error_of([&] { files->create_directories(root / "a" / "z" / "c", Access::Shared); }),
            "Not a directory (os error 20)");
}

TEST_P(FileSystems, TheLinkGuardRefusesEveryLinkBelowTheRoot) {
  files->create_directories(root / "spec" / "layers", Access::Shared);
  link(root / "out", "/tmp");
  link(root / "spec" / "l.toml", "/etc/passwd");
  struct Case {
    fs::path target;
    std::string error;
  };
  const std::vector<Case> cases = {
      {root / "spec" / "layers" / "a.toml", "(no error)"},
      {root / "spec" / "new" / "deeper" / "a.toml", "(no error)"},
      {root / "out" / "a.toml", (root / "out").string() + " is a symbolic link"},
      {root / "spec" / "l.toml", (root / "spec" / "l.toml").string() + " is a symbolic link"},
      {root / ".." / "x", (root / ".." / "x").string() + " is outside " + root.string()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { check_no_symlinks(*files, root, c.target); }), c.error) << c.target;
  }
}

TEST_P(FileSystems, ALockFileIsMadePrivately) {
  {
    std::unique_ptr<FileLock> held =
        files->lock(root / "config.toml.lock", LockMode::Exclusive, LockWait::Wait, Access::Private);
    EXPECT_EQ(files->stat(root / "config.toml.lock", false).type, FileType::Regular);
  }
  EXPECT_EQ(files->stat(root / "config.toml.lock", false).mode, 0600u);
}

// Locks taken through separate opens of one file, as two processes take
// them: one exclusive or many shared, given up at once when asked not to
// wait, and free again once their holder goes.
TEST_P(FileSystems, LocksAreHeldAgainstEachOtherUntilTheirHolderGoes) {
  const fs::path file = root / "lock";
  auto take = [&](LockMode mode) { return files->lock(file, mode, LockWait::NoWait, Access::Shared); };
  {
    std::unique_ptr<FileLock> writer = take(LockMode::Exclusive);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(take(LockMode::Exclusive), nullptr);
    EXPECT_EQ(take(LockMode::Shared), nullptr);
  }
  {
    std::unique_ptr<FileLock> reader = take(LockMode::Shared);
    std::unique_ptr<FileLock> other_reader = take(LockMode::Shared);
    EXPECT_NE(reader, nullptr);
    EXPECT_NE(other_reader, nullptr);
    EXPECT_EQ(take(LockMode::Exclusive), nullptr);
  }
  EXPECT_NE(take(LockMode::Exclusive), nullptr);
  // Nothing but a regular file serves as the lock, and none is followed.
  special(root / "fifo");
  EXPECT_EQ(error_of([&] { files->lock(root / "fifo", LockMode::Shared, LockWait::NoWait, Access::Shared); }),
            "not a regular file");
  link(root / "to-lock", file);
  EXPECT_EQ(error_of([&] { files->lock(root / "to-lock", LockMode::Shared, LockWait::NoWait, Access::Shared); }),
            "Too many levels of symbolic links (os error 40)");
}

// Only those who may change the folder of a lock file may open it (a lock
// needs no more than a descriptor opened for reading): a new one grants no
// more, and one that grants more (an earlier release made them 0644) is
// narrowed when its owner takes it, who never loses read and write on it
// (lock_file_posix_test.cpp has the rest, as users of their own). As a
// normal user: root passes every mode check.
TEST_P(FileSystems, OnlyThoseWhoMayChangeTheFolderOfALockFileMayOpenIt) {
  struct Case {
    const char* name;
    std::uint32_t folder;
    std::optional<std::uint32_t> existing;  // a lock file already there, and its mode
    std::uint32_t mode;                     // its mode once taken
  };
  const std::vector<Case> cases = {
      {"new, in a folder only its owner changes", 0755, std::nullopt, 0600},
      {"an earlier release's, readable by all", 0755, 0644, 0600},
      {"an earlier release's, in a folder all may change", 0777, 0666, 0666},
      {"readable beyond those who may write it", 0777, 0644, 0600},
      {"its owner's, in a folder read-only for a while", 0555, 0600, 0600},
      {"left at 0000 by an earlier release", 0755, 0000, 0600},
  };
  for (const Case& c : cases) {
    const fs::path dir = root / "copy";
    const fs::path file = dir / "lock";
    if (GetParam()) {
      fs::remove_all(dir);
      fs::create_directory(dir);
      ASSERT_EQ(::chmod(dir.c_str(), c.folder), 0);
      if (c.existing) {
        files->write_file(file, "", Access::Shared);
        ASSERT_EQ(::chmod(file.c_str(), *c.existing), 0);
      }
      testing::give_to(root, testing::normal_user());
    } else {
      memory.add_directory(dir);
      memory.set_mode(dir, c.folder);
      files->remove_file(file);
      if (c.existing) memory.add_file(file, "", *c.existing);
    }
    auto take = [&] {
      std::unique_ptr<FileLock> held = files->lock(file, LockMode::Shared, LockWait::NoWait, Access::Shared);
      return fmt::format("{:04o}", files->stat(file, false).mode);
    };
    EXPECT_EQ(GetParam() ? testing::as_user(testing::normal_user(), take) : take(), fmt::format("{:04o}", c.mode))
        << c.name;
  }
}

// A file its mode keeps from writing (a working file its owner made
// read-only) is replaced by a new file: removing it asks only the folder.
// As a normal user: root passes every mode check.
TEST_P(FileSystems, ARewriteReplacesAFileItsModeKeepsFromWriting) {
  const fs::path file = root / "a.toml";
  if (GetParam()) {
    files->write_file(file, "old", Access::Shared);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    testing::give_to(root, testing::normal_user());
  } else {
    memory.add_file(file, "old", 0444);
  }
  // The new file has the access's mode (its inode number may well be the
  // old one's, freed a moment before).
  auto rewrite = [&] {
    files->rewrite_file(file, "new text", Access::Shared);
    return fmt::format("{} {}", files->read_file(file, 100),
                       (files->stat(file, false).mode & 0200) != 0 ? "writable" : "read-only");
  };
  EXPECT_EQ(GetParam() ? testing::as_user(testing::normal_user(), rewrite) : rewrite(), "new text writable");
}

// Files written unsynced for a flush of their own: made new, never over
// another; rewritten in place, keeping their inode; the flush.
TEST_P(FileSystems, NewAndRewrittenFilesAndOneFlush) {
  files->write_new_file(root / "a", "text", Access::Shared);
  EXPECT_EQ(files->read_file(root / "a", 10), "text");
  EXPECT_EQ(error_of([&] { files->write_new_file(root / "a", "again", Access::Shared); }), "File exists (os error 17)");
  EXPECT_EQ(files->read_file(root / "a", 10), "text");
  const std::uint64_t inode = files->stat(root / "a", false).inode;
  for (const std::string text : {"longer text", "short", ""}) {
    files->rewrite_file(root / "a", text, Access::Shared);
    EXPECT_EQ(files->read_file(root / "a", 20), text);
    EXPECT_EQ(files->stat(root / "a", false).inode, inode);
  }
  files->rewrite_file(root / "new", "made", Access::Shared);
  EXPECT_EQ(files->read_file(root / "new", 10), "made");
  special(root / "fifo");
  EXPECT_EQ(error_of([&] { files->rewrite_file(root / "fifo", "x", Access::Shared); }), "not a regular file");
  files->sync_file_system(root);
  EXPECT_EQ(error_of([&] { files->sync_file_system(root / "none"); }), "No such file or directory (os error 2)");
}

// A second name for a file; a file with one is rewritten as a new file, so
// that the other name keeps what it held.
TEST_P(FileSystems, LinksAndARewriteThatLeavesTheOtherNameAlone) {
  files->write_file(root / "a", "old", Access::Shared);
  ASSERT_TRUE(files->link_file(root / "a", root / "b"));
  EXPECT_EQ(files->stat(root / "b", false).inode, files->stat(root / "a", false).inode);
  EXPECT_EQ(files->stat(root / "a", false).links, 2u);
  EXPECT_EQ(error_of([&] { files->link_file(root / "a", root / "b"); }), "File exists (os error 17)");
  files->rewrite_file(root / "a", "new", Access::Shared);
  EXPECT_EQ(files->read_file(root / "a", 10), "new");
  EXPECT_EQ(files->read_file(root / "b", 10), "old");
  EXPECT_EQ(files->stat(root / "b", false).links, 1u);
}

// Many files removed as one batch: every one is tried, a missing one
// passes, and the first failure (a directory in the list) comes after.
TEST_P(FileSystems, ManyFilesAreRemovedTogether) {
  std::vector<fs::path> paths;
  for (int i = 0; i < 40; ++i) {
    paths.push_back(root / ("f" + std::to_string(i)));
    files->write_file(paths.back(), "x", Access::Shared);
  }
  paths.push_back(root / "missing");
  files->remove_files(paths);
  EXPECT_TRUE(files->list_directory(root).empty());

  files->create_directories(root / "dir", Access::Shared);
  for (const fs::path& path : paths) files->write_file(path, "x", Access::Shared);
  paths.insert(paths.begin() + 3, root / "dir");
  EXPECT_EQ(error_of([&] { files->remove_files(paths); }),
            "removing " + (root / "dir").string() + ": Is a directory (os error 21)");
  EXPECT_EQ(files->list_directory(root), (std::vector<DirEntry>{{"dir", FileType::Directory}}));
}

TEST_P(FileSystems, RenamesAFileIntoPlace) {
  files->create_directories(root / "dir", Access::Private);
  files->write_file(root / "a", "first", Access::Private);
  files->write_file(root / "b", "second", Access::Private);

  files->rename_file(root / "a", root / "b");  // replaces b
  EXPECT_EQ(files->read_file(root / "b", 100), "first");
  EXPECT_EQ(files->stat(root / "a", false).type, FileType::Missing);

  EXPECT_EQ(error_of([&] { files->rename_file(root / "a", root / "c"); }), "No such file or directory (os error 2)");
  EXPECT_EQ(error_of([&] { files->rename_file(root / "b", root / "dir"); }), "Is a directory (os error 21)");
  EXPECT_EQ(error_of([&] { files->rename_file(root / "b", root / "missing" / "c"); }),
            "No such file or directory (os error 2)");
  EXPECT_EQ(files->read_file(root / "b", 100), "first");
}

TEST_P(FileSystems, MovesADirectoryWithEverythingBelowIt) {
  files->create_directories(root / "next" / "layers", Access::Shared);
  files->write_file(root / "next" / "layers" / "a.toml", "a", Access::Shared);
  link(root / "next" / "l", "/etc");
  files->create_directories(root / "taken", Access::Shared);
  files->write_file(root / "file", "f", Access::Shared);

  files->rename_directory(root / "next", root / "base");
  EXPECT_EQ(files->stat(root / "next", false).type, FileType::Missing);
  EXPECT_EQ(files->read_file(root / "base" / "layers" / "a.toml", 10), "a");
  EXPECT_EQ(files->stat(root / "base" / "l", false).type, FileType::Symlink);

  struct Case {
    fs::path from, to;
    std::string error;
  };
  const std::vector<Case> cases = {
      {root / "base", root / "taken", "File exists (os error 17)"},  // even an empty directory stays
      {root / "base", root / "file", "File exists (os error 17)"},
      {root / "file", root / "other", "Not a directory (os error 20)"},
      {root / "base" / "l", root / "other", "Not a directory (os error 20)"},  // a link is not moved
      {root / "none", root / "other", "No such file or directory (os error 2)"},
      {root / "base", root / "missing" / "base", "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] { files->rename_directory(c.from, c.to); }), c.error) << c.from << " " << c.to;
  }
  EXPECT_EQ(files->read_file(root / "base" / "layers" / "a.toml", 10), "a");
  EXPECT_EQ(files->list_directory(root / "taken"), std::vector<DirEntry>{});
}

TEST_P(FileSystems, AScratchFileKeepsWhatIsAppendedAndHasNoName) {
  // The real one goes to TMPDIR: here, the test's own directory.
  const char* before = std::getenv("TMPDIR");
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("TMPDIR", temp.path().c_str(), 1);
  {
    std::unique_ptr<ScratchFile> scratch = files->scratch_file();
    scratch->append("first ");
    scratch->append(std::string(100000, 'x'));
    scratch->append(" last");
    EXPECT_EQ(scratch->read(0, 6), "first ");
    EXPECT_EQ(scratch->read(100005, 100), "x last");
    EXPECT_EQ(scratch->read(100011, 100), "");
    EXPECT_EQ(scratch->read(200000, 1), "");
    if (GetParam()) {
      EXPECT_TRUE(fs::is_empty(temp.path()));
    }
  }
  if (saved) {
    ::setenv("TMPDIR", saved->c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

TEST_P(FileSystems, StampsAndListingsWithThem) {
  const fs::path file = root / "a.toml";
  files->write_file(file, "one", Access::Shared);
  files->create_directories(root / "dir", Access::Shared);
  link(root / "link", file);
  const FileInfo first = files->stat(file, false);
  EXPECT_EQ(first.size, 3u);
  EXPECT_GT(first.modified_ns, 0);
  EXPECT_GE(first.changed_ns, first.modified_ns);

  // Each entry with what stat, not following links, tells of it.
  std::vector<DirEntry> names;
  for (const DirEntryInfo& item : files->list_directory_info(root)) {
    names.push_back(item.entry);
    ASSERT_TRUE(item.info) << item.entry.name;
    const FileInfo alone = files->stat(root / item.entry.name, false);
    EXPECT_EQ(item.info->type, alone.type) << item.entry.name;
    EXPECT_EQ(item.info->inode, alone.inode) << item.entry.name;
    EXPECT_EQ(item.info->modified_ns, alone.modified_ns) << item.entry.name;
    EXPECT_EQ(item.info->changed_ns, alone.changed_ns) << item.entry.name;
  }
  EXPECT_EQ(names, files->list_directory(root));
  EXPECT_EQ(names, (std::vector<DirEntry>{
                       {"a.toml", FileType::Regular}, {"dir", FileType::Directory}, {"link", FileType::Symlink}}));

  // A file replaced whole is another file, never an older one.
  files->write_file(file, "two", Access::Shared);
  const FileInfo second = files->stat(file, false);
  EXPECT_NE(second.inode, first.inode);
  EXPECT_GE(second.modified_ns, first.modified_ns);
  EXPECT_EQ(error_of([&] { files->list_directory_info(root / "none"); }), "No such file or directory (os error 2)");
}

INSTANTIATE_TEST_SUITE_P(RealAndInMemory, FileSystems, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Real" : "InMemory"; });

TEST(MemoryFileSystem, AFailingWriteChangesNothing) {
  testing::MemoryFileSystem files;
  files.add_file("/a", "old");
  files.fail_writes = "No space left on device (os error 28)";
  EXPECT_THROW(files.write_file("/a", "new", Access::Private), core::Error);
  EXPECT_EQ(files.contents("/a"), "old");
  EXPECT_EQ(files.listing(), (std::vector<std::string>{"f /a 0644"}));
}

TEST(MemoryFileSystem, AFailingRenameChangesNothing) {
  testing::MemoryFileSystem files;
  files.add_file("/a", "old");
  files.fail_writes = "read-only file system";
  EXPECT_THROW(files.rename_file("/a", "/b"), core::Error);
  EXPECT_EQ(files.listing(), (std::vector<std::string>{"f /a 0644"}));
}

TEST(MemoryFileSystem, ItsClockStampsWhatChanges) {
  testing::MemoryFileSystem files;
  files.now_ns = 100;
  files.add_file("/w/a", "old");
  files.now_ns = 200;
  files.overwrite_file("/w/a", "new");  // in place: the same inode
  FileInfo info = files.stat("/w/a", false);
  EXPECT_EQ(files.contents("/w/a"), "new");
  EXPECT_EQ(info.modified_ns, 200);
  EXPECT_EQ(info.changed_ns, 200);
  const std::uint64_t inode = info.inode;

  files.now_ns = 300;
  files.set_modified("/w/a", 50);  // the modification time set back; the change time is the clock's
  info = files.stat("/w/a", false);
  EXPECT_EQ(info.modified_ns, 50);
  EXPECT_EQ(info.changed_ns, 300);
  EXPECT_EQ(info.inode, inode);

  files.now_ns = 400;
  files.rename_file("/w/a", "/w/b");  // a rename changes the file's status, and both directories
  info = files.stat("/w/b", false);
  EXPECT_EQ(info.modified_ns, 50);
  EXPECT_EQ(info.changed_ns, 400);
  EXPECT_EQ(info.inode, inode);
  EXPECT_EQ(files.stat("/w", false).modified_ns, 400);
  files.now_ns = 500;
  files.write_file("/w/b", "newer", Access::Shared);  // replaced whole: another inode
  info = files.stat("/w/b", false);
  EXPECT_NE(info.inode, inode);
  EXPECT_EQ(info.modified_ns, 500);
  EXPECT_THROW(files.overwrite_file("/w/none", "x"), core::Error);
}

TEST(WriteTemporary, TheNameBesideTheTargetAndItsRecognition) {
  EXPECT_EQ(write_temporary_path("/w/layers/a.toml", 0x1f), fs::path("/w/layers/.a.toml.tmp-0000001f"));
  struct Case {
    const char* entry;
    bool is_temporary;
  };
  const std::vector<Case> cases = {
      {".a.toml.tmp-0000001f", true}, {".a.toml.tmp-deadbeef", true},   {".a.toml.tmp-DEADBEEF", false},
      {".a.toml.tmp-0000001", false}, {".a.toml.tmp-0000001f0", false}, {".b.toml.tmp-0000001f", false},
      {"a.toml.tmp-0000001f", false}, {".a.toml.tmp-", false},          {".a.toml", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_write_temporary(c.entry, "a.toml"), c.is_temporary) << c.entry;
}

TEST(MemoryFileSystem, ACrashStopsEveryLaterChange) {
  // The changes of one small job, numbered; a crash after N of them leaves
  // exactly the first N, and the write it cut off leaves its temporary file.
  auto job = [](testing::MemoryFileSystem& files) {
    files.create_directories("/w/a", Access::Shared);    // 1 and 2: /w, /w/a
    files.create_directories("/w/a", Access::Shared);    // nothing to do, not counted
    files.write_file("/w/a/x", "abcd", Access::Shared);  // 3
    files.rename_file("/w/a/x", "/w/a/y");               // 4
    files.rename_directory("/w/a", "/w/b");              // 5
    files.remove_file("/w/b/y");                         // 6
    EXPECT_FALSE(files.remove_empty_directory("/w"));    // holds b: not counted
    files.remove_empty_directory("/w/b");                // 7
  };
  const std::vector<std::vector<std::string>> after = {
      {},
      {"d /w"},
      {"d /w", "d /w/a"},
      {"d /w", "d /w/a", "f /w/a/x 0644"},
      {"d /w", "d /w/a", "f /w/a/y 0644"},
      {"d /w", "d /w/b", "f /w/b/y 0644"},
      {"d /w", "d /w/b"},
      {"d /w"},
  };
  for (std::size_t n = 0; n < after.size(); ++n) {
    testing::MemoryFileSystem files;
    files.crash_after = n;
    try {
      job(files);
      EXPECT_EQ(n, after.size() - 1) << "no crash after " << n;
    } catch (const core::Error& error) {
      EXPECT_EQ(error.chain(), "simulated crash") << n;
    }
    std::vector<std::string> expected = after[n];
    if (n == 2) expected.push_back("f /w/a/.x.tmp-00000002 0600");
    EXPECT_EQ(files.listing(), expected) << n;
    EXPECT_EQ(files.changes, n) << n;
  }
  testing::MemoryFileSystem cut;
  cut.add_directory("/w");
  cut.crash_after = 0;
  EXPECT_THROW(cut.write_file("/w/x", "abcd", Access::Shared), core::Error);
  EXPECT_EQ(cut.contents("/w/.x.tmp-00000000"), "ab");
  EXPECT_THROW(cut.remove_file("/w/.x.tmp-00000000"), core::Error);
  EXPECT_EQ(cut.listing(), (std::vector<std::string>{"d /w", "f /w/.x.tmp-00000000 0600"}));
}

}  // namespace
}  // namespace qm::platform
