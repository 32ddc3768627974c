// Moves met by what the user, the file system and the kernel do around
// them: a read-only working file, a reader that holds the copy, a failure
// after the commit, folders and files replaced by links after a stop, and
// failures that must name what failed.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "working_copy/move_record.h"
#include "working_copy/working_copy.h"

namespace qm::commands {
namespace {

using testing::Outcome;
using workcopy_testing::Fixture;
using workcopy_testing::serve_revisions;
using workcopy_testing::unfinished;
using working_copy::SpecTree;

using FaultRevisions = std::map<std::int64_t, SpecTree>;

// r1 → r2: one file changed on the server, one merged with a local edit,
// one in conflict, one added there; the user's own file beside.
const FaultRevisions kFaultRevisions = {
    {1, {{"a.toml", "a1\n"}, {"merged.toml", "1\n2\n3\n4\n"}, {"c.toml", "c\n"}, {"deep/d.toml", "d\n"}}},
    {2,
     {{"a.toml", "a2\n"},
      {"merged.toml", "1\n2\n3\nfour\n"},
      {"c.toml", "c2\n"},
      {"deep/d.toml", "d2\n"},
      {"new.toml", "n\n"}}},
};

SpecTree fault_edited() {
  SpecTree working = kFaultRevisions.at(1);
  working["merged.toml"] = "one\n2\n3\n4\n";
  working["c.toml"] = "mine\n";
  working["local.toml"] = "l\n";
  return working;
}

const std::string kRebased = "rebased:       r1 \u2192 r2\nfiles updated: 5\nconflict: c.toml\n";

std::unique_ptr<Fixture> fault_copy(const SpecTree& working) {
  auto f = std::make_unique<Fixture>();
  f->working_copy("/w", "{\n  \"revision\": 1\n}\n", kFaultRevisions.at(1), working);
  serve_revisions(*f, {2}, kFaultRevisions);
  return f;
}

Outcome fault_rebase(Fixture& f) { return f.run(kRebaseCommand, {"rebase"}); }

// A rebase of the edited copy cut short at the first change after which
// it is unfinished and has written a working file: what a kill leaves.
std::unique_ptr<Fixture> cut_short_rebase() {
  for (std::size_t n = 0; n < 200; ++n) {
    std::unique_ptr<Fixture> f = fault_copy(fault_edited());
    f->files.crash_after = n;
    fault_rebase(*f);
    f->files.crash_after.reset();
    f->t.err->text.clear();
    if (unfinished(*f) && working_copy::read_working_tree(f->files, "/w") != fault_edited()) return f;
  }
  ADD_FAILURE() << "no kill point leaves the rebase unfinished";
  return fault_copy(fault_edited());
}

// A working file its owner made read-only is replaced, not written into:
// the move goes through as it would have, as a normal user meets it.
TEST(MovesAsANormalUser, AReadOnlyWorkingFileIsReplaced) {
  std::unique_ptr<Fixture> rebased = fault_copy(fault_edited());
  ASSERT_NE(rebased->files.uid, 0u);
  for (const char* path : {"/w/a.toml", "/w/c.toml", "/w/.quillmesh/base/a.toml"}) {
    rebased->files.set_mode(path, 0444);
  }
  const Outcome rebase = fault_rebase(*rebased);
  EXPECT_EQ(rebase.error, "");
  EXPECT_EQ(rebase.status, 3);
  EXPECT_EQ(rebase.out, kRebased);
  EXPECT_EQ(rebased->files.contents("/w/a.toml"), "a2\n");
  EXPECT_EQ(rebased->files.contents("/w/.quillmesh/base/a.toml"), "a2\n");
  EXPECT_EQ(rebased->files.contents("/w/.quillmesh/base/c.toml"), "c2\n");
  EXPECT_FALSE(unfinished(*rebased));

  std::unique_ptr<Fixture> pulled = fault_copy(kFaultRevisions.at(1));
  pulled->files.set_mode("/w/a.toml", 0444);
  EXPECT_EQ(pulled->run(kSpecCommand, {"spec", "pull"}).error, "");
  EXPECT_EQ(pulled->files.contents("/w/a.toml"), "a2\n");
  EXPECT_EQ(pulled->files.contents("/w/.quillmesh/base/a.toml"), "a2\n");
}

// A reader that holds the copy past a second (a `status` stopped with
// Ctrl-Z) is named once; the move goes on when it ends.
TEST(MovesAsANormalUser, AMoveThatWaitsForAReaderSaysSoOnce) {
  std::unique_ptr<Fixture> f = fault_copy(fault_edited());
  std::unique_ptr<platform::FileLock> reader = f->files.lock("/w/.quillmesh/files.lock", platform::LockMode::Shared,
                                                             platform::LockWait::NoWait, platform::Access::Shared);
  f->files.on_lock_wait = [&] { reader.reset(); };
  const Outcome rebase = fault_rebase(*f);
  EXPECT_EQ(rebase.error, "");
  EXPECT_EQ(rebase.out, kRebased);
  EXPECT_EQ(f->err(),
            "waiting for the commands reading the working copy /w to end; one stopped with Ctrl-Z holds it until it "
            "goes on\n");
  EXPECT_EQ(f->t.sleeper.waits.size(), 20u);
}

// Once the base record names the new revision the move is done: freeing
// what it left (the old snapshot, its traces) that fails is a warning
// naming what failed, the run prints and ends as a whole one (its
// conflicts, status 3), and the next run that changes the copy removes the
// rest.
TEST(AfterTheCommit, WhatCannotBeFreedIsAWarningAndTheRunEndsAsAWholeOne) {
  struct Case {
    const char* name;
    int error;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"a failing disk", EIO, "/w/.quillmesh/base.old/c.toml"},
      {"an immutable file", EPERM, "/w/.quillmesh/base.old/deep/d.toml"},
      {"a trace that stays", EACCES, "/w/.quillmesh/rebase.json"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Fixture> f = fault_copy(fault_edited());
    f->files.refuse = [&](std::string_view what, const std::string& path) {
      return what == "remove" && path == c.path ? c.error : 0;
    };
    const Outcome rebase = fault_rebase(*f);
    EXPECT_EQ(rebase.error, "") << c.name;
    EXPECT_EQ(rebase.status, 3) << c.name;
    EXPECT_EQ(rebase.out, kRebased) << c.name;
    EXPECT_EQ(f->err(), "warning: removing " + std::string(c.path) + ": " + core::os_error_text(c.error) +
                            " (the working copy is at r2; the next run that changes it clears what is left)\n")
        << c.name;
    EXPECT_FALSE(unfinished(*f)) << c.name;
    f->t.err->text.clear();
    EXPECT_EQ(f->run(kStatusCommand, {"status"}).error, "") << c.name;
    EXPECT_EQ(f->err(), "") << c.name;

    f->files.refuse = nullptr;
    f->t.out->text.clear();
    EXPECT_EQ(fault_rebase(*f).out, "already at the latest revision r2\n") << c.name;
    for (const std::string& line : f->files.listing()) {
      EXPECT_EQ(line.find("base.old"), std::string::npos) << c.name << ": " << line;
      EXPECT_EQ(line.find("rebase.json"), std::string::npos) << c.name << ": " << line;
    }
  }

  // A pull of another revision alike.
  std::unique_ptr<Fixture> pulled = fault_copy(kFaultRevisions.at(1));
  pulled->files.refuse = [](std::string_view what, const std::string& path) {
    return what == "remove" && path == "/w/.quillmesh/base.old/a.toml" ? EIO : 0;
  };
  const Outcome pull = pulled->run(kSpecCommand, {"spec", "pull"});
  EXPECT_EQ(pull.error, "");
  EXPECT_EQ(pull.out, "r2: 5 files in /w/.\n");
  EXPECT_EQ(pulled->err(),
            "warning: removing /w/.quillmesh/base.old/a.toml: Input/output error (os error 5) (the working copy is "
            "at r2; the next run that changes it clears what is left)\n");
}

// Failures of the file system name the file or folder that failed (for a
// flush, the working copy), not only the system's words.
TEST(MoveErrors, NameWhatFailed) {
  struct Case {
    const char* name;
    std::function<int(std::string_view, const std::string&)> refuse;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"an immutable .quillmesh",
       [](std::string_view what, const std::string& path) {
         return what != "lock" && what != "sync" && path.starts_with("/w/.quillmesh/") ? EPERM : 0;
       },
       "creating /w/.quillmesh/writes: Operation not permitted (os error 1)"},
      {"a flush that fails", [](std::string_view what, const std::string&) { return what == "sync" ? EIO : 0; },
       "flushing the working copy /w to disk: Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Fixture> f = fault_copy(fault_edited());
    f->files.refuse = c.refuse;
    EXPECT_EQ(fault_rebase(*f).error, c.error) << c.name;
    f->files.refuse = nullptr;
    EXPECT_EQ(working_copy::find_working_copy(f->files, "/w")->base.revision, 1) << c.name;
    EXPECT_FALSE(unfinished(*f)) << c.name;
  }
}

// While a move is unfinished, a folder it staged in replaced by a link to
// one elsewhere: finishing would move files out of that folder. It is
// refused before anything is read or moved.
TEST(FinishingAMove, ALinkedStagingFolderIsRefusedBeforeAnythingMoves) {
  for (const char* name : {"writes", "base.writes", "base.next"}) {
    std::unique_ptr<Fixture> f = cut_short_rebase();
    const std::string folder = std::string("/w/.quillmesh/") + name;
    f->files.add_directory("/elsewhere");
    f->files.add_file("/elsewhere/a.toml", "a2\n");
    f->files.add_file("/elsewhere/new.toml", "n\n");
    if (f->files.stat(folder, false).type == platform::FileType::Directory) {
      f->files.rename_directory(folder, "/moved-aside");
    }
    f->files.add_symlink(folder, "/elsewhere");
    const std::vector<std::string> before = f->files.listing();
    const std::size_t sent = f->requests().size();
    EXPECT_EQ(fault_rebase(*f).error, folder + " is a symbolic link") << name;
    EXPECT_EQ(f->files.listing(), before) << name;
    EXPECT_EQ(f->requests().size(), sent + 1) << name;  // the latest revision, asked before
  }
}

// After a stop, the user replaces a file the move changes (or a folder on
// its way) by a link: a change of theirs, which finishing would overwrite,
// not a broken record.
TEST(FinishingAMove, ALinkPutAtAFileAfterTheStopIsAChangeOfTheUsers) {
  struct Case {
    const char* name;
    const char* link;
    const char* named;
  };
  const std::vector<Case> cases = {
      {"a file", "/w/a.toml", "a.toml"},
      {"a folder on the way", "/w/deep", "deep/d.toml"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Fixture> f = cut_short_rebase();
    f->files.add_file("/elsewhere/x.toml", "theirs\n");
    if (f->files.stat(c.link, false).type == platform::FileType::Directory) {
      f->files.rename_directory(c.link, "/kept");
    } else {
      f->files.remove_file(c.link);
    }
    f->files.add_symlink(c.link, std::string(c.link) == "/w/deep" ? "/elsewhere" : "/elsewhere/x.toml");
    const std::vector<std::string> before = f->files.listing();
    EXPECT_EQ(
        fault_rebase(*f).error,
        "cannot finish the rebase to r2 without overwriting what changed after it stopped: " + std::string(c.named) +
            "; move that file out of the working copy, run `quillctl rebase` again, then carry your change "
            "back into it")
        << c.name;
    EXPECT_EQ(f->files.listing(), before) << c.name;
    // The record is sound: status reads it, and names the link.
    const Outcome status = f->run(kStatusCommand, {"status"});
    EXPECT_EQ(status.error, "") << c.name;
    EXPECT_NE(f->err().find("a rebase to r2 is unfinished"), std::string::npos) << c.name << ": " << f->err();
  }
}

}  // namespace
}  // namespace qm::commands
