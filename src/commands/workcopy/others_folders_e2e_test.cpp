// What a move of a normal user's meets in its copy that its mode keeps it
// from changing: folders a run of root's left in `.quillmesh` (`sudo
// quillctl rebase` once), the user's own made read-only, a folder of the
// working files made read-only. The move clears what is its own, and
// refuses, or warns, naming the folder, its owner and what to do, where it
// cannot: never a bare "Permission denied", never a promise it cannot keep.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_users_test_support.h"
#include "platform/user_name.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using api::testing::RunResult;
using platform::testing::read_file;
using workcopy_testing::UserPrograms;

using OthersFolders = UserPrograms;

// Makes every folder below `dir` (and `dir`) read-only, as `chmod -R a-w`.
void take_write_below(const fs::path& dir) {
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_directory()) ::chmod(entry.path().c_str(), 0555);
  }
  ::chmod(dir.c_str(), 0555);
}

// A snapshot the user made read-only is the move's own to clear: cleared,
// with nothing to say.
TEST_F(OthersFolders, ASnapshotItsOwnerMadeReadOnlyIsCleared) {
  const fs::path dir = work.path() / "spec";
  serve(1, {{"layers/a.toml", "a = 1\n"}});
  serve(2, {{"layers/a.toml", "a = 2\n"}});
  latest(1);
  ASSERT_EQ(run({"spec", "pull", "spec"}, work.path()).status, 0);
  ASSERT_EQ(platform::testing::as_user(user,
                                       [&] {
                                         take_write_below(dir / ".quillmesh/base");
                                         return std::string("done");
                                       }),
            "done");
  latest(2);
  const RunResult rebased = run({"rebase"}, dir);
  EXPECT_EQ(rebased.status, 0) << rebased.err;
  EXPECT_EQ(rebased.err, "");
  EXPECT_FALSE(fs::exists(dir / ".quillmesh/base.old"));
  EXPECT_EQ(read_file(dir / ".quillmesh/base/layers/a.toml"), "a = 2\n");
}

// `sudo quillctl rebase` once: the snapshot's folders are root's. The
// user's next move is done, and warns of the old snapshot it cannot free
// without promising that a later run will; the run after it stops on it,
// saying the same, until root removes it.
TEST_F(OthersFolders, WhatARunOfRootsLeftIsNamedWithItsOwnerAndTheFix) {
  if (!platform::testing::can_switch_users()) GTEST_SKIP() << "needs a run of root's: run as root";
  const fs::path dir = work.path() / "spec";
  serve(1, {{"layers/a.toml", "a = 1\n"}});
  serve(2, {{"layers/a.toml", "a = 2\n"}});
  serve(3, {{"layers/a.toml", "a = 3\n"}});
  serve(4, {{"layers/a.toml", "a = 4\n"}});
  latest(1);
  ASSERT_EQ(run({"spec", "pull", "spec"}, work.path()).status, 0);
  latest(2);
  ASSERT_EQ(run_as_root({"rebase"}, dir).status, 0);

  latest(3);
  const RunResult rebased = run({"rebase"}, dir);
  const fs::path old = dir / ".quillmesh/base.old";
  const std::string left = "removing " + (old / "layers/a.toml").string() + ": Permission denied (os error 13); " +
                           (old / "layers").string() + " belongs to root: remove " + old.string() +
                           " as root, or run this command as root";
  EXPECT_EQ(rebased.status, 0);
  EXPECT_EQ(rebased.out, "rebased:       r2 \u2192 r3\nfiles updated: 1\n");
  EXPECT_EQ(rebased.err, "warning: " + left + " (the working copy is at r3)\n");
  EXPECT_EQ(read_file(dir / "layers/a.toml"), "a = 3\n");

  latest(4);
  const RunResult stopped = run({"rebase"}, dir);
  EXPECT_EQ(stopped.status, 1);
  EXPECT_EQ(stopped.err, "error: " + left + "\n");
  EXPECT_EQ(read_file(dir / "layers/a.toml"), "a = 3\n");

  fs::remove_all(old);  // as root
  const RunResult after = run({"rebase"}, dir);
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(read_file(dir / "layers/a.toml"), "a = 4\n");
}

// A rebase of root's cut short left its staged texts root's: the user's
// rebase that would finish it cannot move them, and says whose they are
// and who can finish it, before it changes anything.
TEST_F(OthersFolders, AMoveOfRootsCutShortIsLeftToRoot) {
  if (!platform::testing::can_switch_users()) GTEST_SKIP() << "needs a run of root's: run as root";
  const fs::path dir = work.path() / "spec";
  serve(1, {{"a.toml", "a = 1\n"}, {"layers/b.toml", "b = 1\n"}});
  serve(2, {{"a.toml", "a = 2\n"}, {"layers/b.toml", "b = 2\n"}, {"n/new.toml", "new\n"}});
  latest(1);
  ASSERT_EQ(run({"spec", "pull", "spec"}, work.path()).status, 0);
  // A file where the new folder goes stops root's rebase half-way.
  ASSERT_EQ(platform::testing::as_user(user,
                                       [&] {
                                         std::FILE* file = std::fopen((dir / "n").c_str(), "w");
                                         if (!file) return std::string("no");
                                         std::fputs("in the way\n", file);
                                         std::fclose(file);
                                         return std::string("done");
                                       }),
            "done");
  latest(2);
  const RunResult cut = run_as_root({"rebase"}, dir);
  ASSERT_EQ(cut.status, 1);
  ASSERT_TRUE(cut.err.ends_with("a rebase to r2 is unfinished: `quillctl rebase` finishes it\n")) << cut.err;
  ASSERT_EQ(::unlink((dir / "n").c_str()), 0);

  const std::string before_a = read_file(dir / "a.toml");
  const std::string before_b = read_file(dir / "layers/b.toml");
  const RunResult refused = run({"rebase"}, dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(" belongs to root (mode 0755), and this user may not move the texts it holds into the "
                             "working files: the move it was staged for is finished by its own user; run the same "
                             "command as root"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(refused.err.starts_with("error: " + (dir / ".quillmesh/writes").string())) << refused.err;
  // Never the advice that this user's rebase finishes it.
  EXPECT_TRUE(refused.err.ends_with("run the same command as root\n")) << refused.err;
  EXPECT_EQ(read_file(dir / "a.toml"), before_a);
  EXPECT_EQ(read_file(dir / "layers/b.toml"), before_b);

  const RunResult finished = run_as_root({"rebase"}, dir);
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(read_file(dir / "n/new.toml"), "new\n");
}

// A folder of the working files that a run of root's made: only root may
// make it writable, which the refusal says, with nothing changed.
TEST_F(OthersFolders, AFolderOfRootsInTheWorkingFilesIsLeftToRoot) {
  if (!platform::testing::can_switch_users()) GTEST_SKIP() << "needs a run of root's: run as root";
  const fs::path dir = work.path() / "spec";
  serve(1, {{"a.toml", "a = 1\n"}});
  serve(2, {{"a.toml", "a = 1\n"}, {"n/x.toml", "x = 2\n"}});
  serve(3, {{"a.toml", "a = 3\n"}, {"n/x.toml", "x = 3\n"}});
  latest(1);
  ASSERT_EQ(run({"spec", "pull", "spec"}, work.path()).status, 0);
  latest(2);
  ASSERT_EQ(run_as_root({"rebase"}, dir).status, 0);
  latest(3);
  const RunResult refused = run({"rebase"}, dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "error: " + (dir / "n").string() +
                             " is not writable (it belongs to root, mode 0755), and this run changes files in it: ask "
                             "root to make it writable, or run this command as root\n");
  EXPECT_EQ(read_file(dir / "a.toml"), "a = 1\n");
}

// A folder of the working files made read-only, where the move would add a
// file: the move refuses before it records anything, naming it.
TEST_F(OthersFolders, AReadOnlyFolderTheMoveWritesInIsNamedBeforeAnythingChanges) {
  const fs::path dir = work.path() / "spec";
  serve(1, {{"a.toml", "a = 1\n"}, {"ro/b.toml", "b = 1\n"}});
  serve(2, {{"a.toml", "a = 2\n"}, {"ro/b.toml", "b = 1\n"}, {"ro/c.toml", "c = 2\n"}});
  latest(1);
  ASSERT_EQ(run({"spec", "pull", "spec"}, work.path()).status, 0);
  ASSERT_EQ(platform::testing::as_user(
                user, [&] { return std::string(::chmod((dir / "ro").c_str(), 0555) == 0 ? "done" : "no"); }),
            "done");
  latest(2);
  const RunResult refused = run({"rebase"}, dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "error: " + (dir / "ro").string() + " is not writable (it belongs to " +
                             platform::user_name(user) +
                             ", mode 0555), and this run changes files in it: make it writable, then run this again\n");
  EXPECT_EQ(read_file(dir / "a.toml"), "a = 1\n");
  EXPECT_FALSE(fs::exists(dir / ".quillmesh/rebase.json"));
  const RunResult status = run({"status"}, dir);
  EXPECT_EQ(status.out, "base r1\nno changes\n");
  EXPECT_EQ(status.err, "");

  ASSERT_EQ(platform::testing::as_user(
                user, [&] { return std::string(::chmod((dir / "ro").c_str(), 0755) == 0 ? "done" : "no"); }),
            "done");
  const RunResult rebased = run({"rebase"}, dir);
  EXPECT_EQ(rebased.status, 0) << rebased.err;
  EXPECT_EQ(read_file(dir / "ro/c.toml"), "c = 2\n");
}

}  // namespace
}  // namespace qm::commands
