// The working-copy moves run as the program by a normal user, for whom
// file modes count (root passes every mode check, and the tests run as
// root in CI): a working file made read-only, the lock files and who may
// hold them, a reader that holds a move up.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "api/testing/test_server.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "commands/workcopy/workcopy_users_test_support.h"
#include "platform/files.h"
#include "platform/testing/fakes.h"
#include "platform/testing/users.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using api::testing::BackgroundRun;
using api::testing::RunOptions;
using api::testing::RunResult;
using api::testing::TestServer;
using core::Json;
using platform::testing::read_file;
using platform::testing::TempDir;
using workcopy_testing::mode_of;
using working_copy::SpecTree;

// Whether the process is waiting in flock(2): the line of /proc/{pid}/syscall
// starts with the number of the call it is blocked in.
bool waits_in_flock(pid_t pid) {
  const std::string line = read_file(fs::path("/proc") / std::to_string(pid) / "syscall");
  return line.starts_with(std::to_string(SYS_flock) + " ");
}

using NormalUserProgram = workcopy_testing::UserPrograms;

// A working file its owner made read-only (as editors and tools do) was
// rewritten in place for the new snapshot, which its mode forbids: the move
// stopped half-way, and every run after it the same. It is replaced now.
TEST_F(NormalUserProgram, AReadOnlyWorkingFileNeitherStopsNorHoldsAMove) {
  const fs::path dir = work.path() / "spec";
  serve(1, {{"layers/a.toml", "a = 1\n"}, {"layers/b.toml", "b = 1\n"}});
  serve(2, {{"layers/a.toml", "a = 2\n"}, {"layers/b.toml", "b = 1\n"}});
  serve(3, {{"layers/a.toml", "a = 3\n"}, {"layers/b.toml", "b = 3\n"}});
  latest(1);
  const RunResult pulled = run({"spec", "pull", "spec"}, work.path());
  ASSERT_EQ(pulled.status, 0) << pulled.err;

  ASSERT_EQ(::chmod((dir / "layers/a.toml").c_str(), 0444), 0);
  latest(2);
  const RunResult rebased = run({"rebase"}, dir);
  EXPECT_EQ(rebased.status, 0) << rebased.err;
  EXPECT_EQ(rebased.out, "rebased:       r1 \u2192 r2\nfiles updated: 1\n");
  EXPECT_EQ(rebased.err, "");
  EXPECT_EQ(read_file(dir / "layers/a.toml"), "a = 2\n");
  EXPECT_EQ(read_file(dir / ".quillmesh/base/layers/a.toml"), "a = 2\n");

  ASSERT_EQ(::chmod((dir / "layers/a.toml").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((dir / "layers/b.toml").c_str(), 0400), 0);
  const RunResult again = run({"spec", "pull", "--revision", "3"}, dir);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(read_file(dir / "layers/a.toml"), "a = 3\n");
  EXPECT_EQ(read_file(dir / "layers/b.toml"), "b = 3\n");
  const RunResult status = run({"status"}, dir);
  EXPECT_EQ(status.out, "base r3\nno changes\n");
}

// Only the user who may change the copy may open its lock files: another
// who may read it held them with `flock -s`, refusing every run of the
// owner or holding it without a word. Lock files an earlier release made
// readable by all are narrowed when next taken.
TEST_F(NormalUserProgram, OnlyTheOwnerHoldsTheLockFiles) {
  const fs::path dir = work.path() / "spec";
  serve(1, {{"a.toml", "a = 1\n"}});
  latest(1);
  ASSERT_EQ(run({"spec", "pull", "spec"}, work.path()).status, 0);
  const fs::path lock = dir / ".quillmesh/lock";
  const fs::path files_lock = dir / ".quillmesh/files.lock";
  ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);  // as an earlier release made them
  ASSERT_EQ(::chmod(files_lock.c_str(), 0644), 0);
  const RunResult status = run({"status"}, dir);
  EXPECT_EQ(status.out, "base r1\nno changes\n");
  EXPECT_EQ(mode_of(files_lock), 0600u);
  const RunResult rebase = run({"rebase"}, dir);
  EXPECT_EQ(rebase.out, "already at the latest revision r1\n");
  EXPECT_EQ(mode_of(lock), 0600u);

  if (!platform::testing::can_switch_users()) GTEST_SKIP() << "no second user to try: run as root";
  for (const fs::path& file : {lock, files_lock}) {
    EXPECT_EQ(platform::testing::as_user(platform::testing::other_user(),
                                         [&] {
                                           const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
                                           if (fd >= 0) ::close(fd);
                                           return std::string(fd >= 0 ? "opened" : std::strerror(errno));
                                         }),
              "Permission denied")
        << file;
  }
}

// `.quillmesh` made read-only for a while (0555): a `status` of its owner
// set files.lock to mode 0000, and a rebase set lock so, after which every
// run that changes the copy failed with "Permission denied" for good. The
// owner keeps read and write on its lock files.
TEST_F(NormalUserProgram, AFolderReadOnlyForAWhileLeavesItsOwnerTheLockFiles) {
  const fs::path dir = work.path() / "spec";
  serve(1, {{"a.toml", "a = 1\n"}});
  serve(2, {{"a.toml", "a = 2\n"}});
  latest(1);
  ASSERT_EQ(run({"spec", "pull", "spec"}, work.path()).status, 0);
  const fs::path quillmesh = dir / ".quillmesh";
  const std::uint32_t writable = mode_of(quillmesh);
  ASSERT_EQ(::chmod(quillmesh.c_str(), 0555), 0);
  EXPECT_EQ(run({"status"}, dir).out, "base r1\nno changes\n");
  // Holding the copy comes first; the rebase then fails to write there.
  EXPECT_EQ(run({"rebase"}, dir).status, 1);
  EXPECT_EQ(mode_of(quillmesh / "files.lock"), 0600u);
  EXPECT_EQ(mode_of(quillmesh / "lock"), 0600u);

  ASSERT_EQ(::chmod(quillmesh.c_str(), writable), 0);
  latest(2);
  const RunResult rebase = run({"rebase"}, dir);
  EXPECT_EQ(rebase.status, 0) << rebase.err;
  EXPECT_EQ(rebase.out, "rebased:       r1 \u2192 r2\nfiles updated: 1\n");
}

// A move that must wait for a reader (here one that holds the files lock
// as a `status` stopped with Ctrl-Z does) says so once on standard error,
// then goes on when the reader ends.
TEST_F(NormalUserProgram, AMoveThatWaitsForAReaderSaysWhatItWaitsFor) {
  const fs::path dir = work.path() / "spec";
  serve(1, {{"a.toml", "a = 1\n"}});
  serve(2, {{"a.toml", "a = 2\n"}});
  latest(1);
  ASSERT_EQ(run({"spec", "pull", "spec"}, work.path()).status, 0);
  latest(2);
  std::unique_ptr<platform::FileLock> reader = platform::real_file_system().lock(
      dir / ".quillmesh/files.lock", platform::LockMode::Shared, platform::LockWait::NoWait, platform::Access::Shared);
  ASSERT_NE(reader, nullptr);
  BackgroundRun rebase = api::testing::start_quillctl({"rebase"}, options(dir));
  // It has said so once it waits in flock(2) without end: seen twice, a
  // while apart (a try that gives up at once is never seen twice).
  for (int seen = 0; seen < 2 && !rebase.finished();) {
    seen = waits_in_flock(rebase.pid()) ? seen + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(rebase.finished());
  reader.reset();
  const RunResult result = rebase.wait();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "rebased:       r1 \u2192 r2\nfiles updated: 1\n");
  EXPECT_EQ(result.err, "waiting for the commands reading the working copy " + dir.string() +
                            " to end; one stopped with Ctrl-Z holds it until it goes on\n");
  EXPECT_EQ(read_file(dir / "a.toml"), "a = 2\n");
}

}  // namespace
}  // namespace qm::commands
