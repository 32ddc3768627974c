// The base's record and snapshot replaced together: the reader's rule, the
// replacement cut short after every change, and what the next run settles.
#include "working_copy/base_snapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "core/error.h"
#include "platform/testing/memory_file_system.h"
#include "working_copy/test_support.h"

namespace qm::working_copy {
namespace {

using platform::FileType;
using platform::testing::MemoryFileSystem;

using testing::error_of;

// The entries of /w/.quillmesh and below, as MemoryFileSystem lists them.
std::vector<std::string> quillmesh_listing(const MemoryFileSystem& files) {
  std::vector<std::string> lines;
  for (const std::string& line : files.listing()) {
    // The leading space ties the match to the path that follows the type letter, so the entries of
    // `/outside` and `/w/a.toml` are dropped while `/w/.quillmesh` itself and every entry below it
    // are kept.
    if (line.find(" /w/.quillmesh") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The base as a reader sees it: the record's revision and the snapshot.
std::pair<std::int64_t, SpecTree> base_read(MemoryFileSystem& files) {
  // Goes through find_working_copy and read_base_tree, so the result follows the reader's rule of
  // snapshot_dir. A directory that is no working copy reads as revision 0 with an empty tree, so
  // each test can compare the whole pair in one expectation.
  std::optional<WorkingCopy> found = find_working_copy(files, "/w");
  if (!found) return {0, {}};
  return {found->base.revision, read_base_tree(files, *found)};
}

TEST(ReplaceBase, ReplacesTheSnapshotWhole) {
  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");
  files.add_file("/w/.quillmesh/base/old/gone.toml", "gone");
  files.add_file("/w/.quillmesh/base/keep.toml", "old");
  files.add_file("/outside/target.toml", "theirs");
  files.add_symlink("/w/.quillmesh/base/old/link", "/outside");
  files.add_symlink("/w/.quillmesh/base/file-link.toml", "/outside/target.toml");
  // The old snapshot holds a directory that is gone from the new tree, and two links that point
  // out of the copy. The replacement must remove the links themselves and never follow them.
  replace_base(files, WorkingCopy{"/w", {2, std::nullopt}}, {{"keep.toml", "new"}, {"layers/a.toml", "a"}});
  EXPECT_EQ(base_read(files), std::pair(std::int64_t(2), SpecTree{{"keep.toml", "new"}, {"layers/a.toml", "a"}}));
  EXPECT_EQ(files.contents("/outside/target.toml"), "theirs");
  // The record is written again in the pretty form with only the revision, since the change set is
  // nullopt; the compact text the test started from is not kept.
  EXPECT_EQ(files.contents("/w/.quillmesh/base.json"), "{\n  \"revision\": 2\n}\n");
  // At rest only base.json and base/ remain: no base.r2, base.old or base.next, no links and no
  // `old/`, and `/outside` is exactly as the test made it.
  EXPECT_EQ(files.listing(),
            (std::vector<std::string>{"d /outside", "f /outside/target.toml 0644", "d /w", "d /w/.quillmesh",
                                      "d /w/.quillmesh/base", "f /w/.quillmesh/base.json 0644",
                                      "f /w/.quillmesh/base/keep.toml 0644", "d /w/.quillmesh/base/layers",
                                      "f /w/.quillmesh/base/layers/a.toml 0644"}));

  // An empty tree leaves an empty snapshot directory.
  replace_base(files, WorkingCopy{"/w", {3, std::nullopt}}, {});
  EXPECT_EQ(base_read(files), std::pair(std::int64_t(3), SpecTree{}));
  EXPECT_EQ(files.stat("/w/.quillmesh/base", false).type, FileType::Directory);
}

TEST(ReplaceBase, NeverWritesThroughALinkedSnapshot) {
  // In each case a write through the link would land in /outside/base, so the checks below would
  // see a.toml appear there.
  for (const char* link : {"/w/.quillmesh", "/w/.quillmesh/base"}) {
    MemoryFileSystem files;
    files.add_file("/outside/base/precious.toml", "theirs");
    files.add_directory("/w");
    files.add_symlink(link, std::string(link) == "/w/.quillmesh" ? "/outside" : "/outside/base");
    EXPECT_EQ(error_of([&] {
                replace_base(files, WorkingCopy{"/w", {2, std::nullopt}}, {{"a.toml", "a"}});
              }),
              std::string(link) + " is a symbolic link");
    EXPECT_EQ(files.contents("/outside/base/precious.toml"), "theirs");
    EXPECT_FALSE(files.contents("/outside/base/a.toml"));
    // No change at all is counted, so the link is refused before anything is written, renamed or
    // removed.
    EXPECT_EQ(files.changes, 0u) << link;
  }
}

TEST(ReplaceBase, KilledAfterAnyChangeTheBaseIsTheOldOrTheNew) {
  const SpecTree old_tree = {{"a.toml", "a1"}, {"layers/b.toml", "b1"}, {"gone/c.toml", "c1"}};
  const SpecTree new_tree = {{"a.toml", "a2"}, {"layers/b.toml", "b1"}, {"layers/d/e.toml", "e2"}};
  auto start = [&](MemoryFileSystem& files) {
    files.add_file("/w/.quillmesh/base.json", "{\n  \"revision\": 1\n}\n");
    files.add_directory("/w/.quillmesh/base");
    for (const auto& [path, text] : old_tree) files.add_file("/w/.quillmesh/base/" + path, text);
    files.add_file("/w/a.toml", "mine");
  };
  // One run that is never cut short counts the changes a full replacement makes and records the
  // listing that every crashed run must end at once it is settled.
  MemoryFileSystem whole;
  start(whole);
  replace_base(whole, WorkingCopy{"/w", {2, std::nullopt}}, new_tree);
  const std::size_t changes = whole.changes;
  const std::vector<std::string> at_rest = quillmesh_listing(whole);
  // Keeps the loop below from passing with too few crash points to cover the staging, the commit
  // and the tidying.
  ASSERT_GT(changes, 8u);

  for (std::size_t n = 0; n < changes; ++n) {
    MemoryFileSystem files;
    start(files);
    // The in-memory file system fails the change after the first n changes with "simulated crash".
    // For n = 0 that is the very first change, so the old base must be left whole.
    files.crash_after = n;
    // A crash before the commit fails it; one after it is what the commit
    // could not tidy away.
    std::string failure;
    try {
      // A crash before the commit comes out as a thrown error; a crash after it comes out as a
      // returned LeftBehind. Both paths are gathered into `failure` so one check covers every n.
      if (std::optional<LeftBehind> left = replace_base(files, WorkingCopy{"/w", {2, std::nullopt}}, new_tree)) {
        failure = left->error.chain();
      }
    } catch (const core::Error& error) {
      failure = error.chain();
    }
    EXPECT_TRUE(failure.ends_with("simulated crash")) << n << ": " << failure;
    // The crash is lifted so that reading the base and the replacement that follows run on the
    // state the crash left.
    files.crash_after.reset();
    auto [revision, tree] = base_read(files);
    // Whichever revision the record now names, the snapshot read must be that revision's tree. A
    // mix of the record of one and the files of the other fails this check.
    EXPECT_EQ(tree, revision == 1 ? old_tree : new_tree) << "killed after " << n << " changes, r" << revision;
    // The working file has the same name as a snapshot file, and it must never be touched.
    EXPECT_EQ(files.contents("/w/a.toml"), "mine") << n;

    // The next replacement settles the leftovers first and ends at rest.
    replace_base(files, WorkingCopy{"/w", {2, std::nullopt}}, new_tree);
    EXPECT_EQ(base_read(files), std::pair(std::int64_t(2), new_tree)) << n;
    // Settling plus a second replacement must end in exactly the layout of the uninterrupted run,
    // with nothing left over from the crash.
    EXPECT_EQ(quillmesh_listing(files), at_rest) << n;
  }
}

TEST(SnapshotDir, TheStagedSnapshotThatTheRecordNamesElseBase) {
  struct Case {
    const char* name;
    std::vector<std::string> directories;  // below /w/.quillmesh
    const char* read;
  };
  const std::vector<Case> cases = {
      {"at rest", {"base"}, "/w/.quillmesh/base"},
      {"an older working copy without a snapshot", {}, "/w/.quillmesh/base"},
      {"committed, not yet in place", {"base", "base.r5"}, "/w/.quillmesh/base.r5"},
      {"committed, the old one moved aside", {"base.old", "base.r5"}, "/w/.quillmesh/base.r5"},
      {"staged, not committed", {"base", "base.r6"}, "/w/.quillmesh/base"},
      {"being written", {"base", "base.next"}, "/w/.quillmesh/base"},
  };
  // Every case uses a record of revision 5. So base.r6 ("staged, not committed") is ignored, and
  // base.r5 wins over base/ even when base/ has been moved aside. With no directories at all the
  // path of base/ is still returned, as the snapshot of an older copy.
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.add_directory("/w/.quillmesh");
    for (const std::string& dir : c.directories) files.add_directory("/w/.quillmesh/" + dir);
    EXPECT_EQ(snapshot_dir(files, WorkingCopy{"/w", {5, std::nullopt}}), std::filesystem::path(c.read)) << c.name;
  }
  // A staged name that is a link or a file is not a snapshot.
  MemoryFileSystem linked;
  linked.add_directory("/elsewhere");
  // A link and a plain file at the staged names must not be taken for snapshots. Both records,
  // revision 5 and revision 6, fall back to base/.
  linked.add_symlink("/w/.quillmesh/base.r5", "/elsewhere");
  linked.add_file("/w/.quillmesh/base.r6", "");
  EXPECT_EQ(snapshot_dir(linked, WorkingCopy{"/w", {5, std::nullopt}}), std::filesystem::path("/w/.quillmesh/base"));
  EXPECT_EQ(snapshot_dir(linked, WorkingCopy{"/w", {6, std::nullopt}}), std::filesystem::path("/w/.quillmesh/base"));
}

TEST(SettleBase, FinishesWhatTheRecordNamesAndRemovesTheRest) {
  MemoryFileSystem files;
  // The record names 5, so base.r5 becomes base/, as the content "5" checked below shows.
  // base.old, base.r6, base.next, the temporary files of the record, the file cache and the kept
  // request, and the link base.r7 are all removed.
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 5})");
  files.add_file("/w/.quillmesh/base.old/x.toml", "4");
  files.add_file("/w/.quillmesh/base.r5/x.toml", "5");
  files.add_file("/w/.quillmesh/base.r6/x.toml", "6");
  files.add_file("/w/.quillmesh/base.next/.x.toml.tmp-0000abcd", "half");
  files.add_file("/w/.quillmesh/.base.json.tmp-0000abcd", "{\n  \"rev");
  files.add_file("/w/.quillmesh/.file-cache.tmp-0000abcd", "quillctl file");
  files.add_file("/w/.quillmesh/.submit.json.tmp-0000abcd", "{\n  \"bo");
  files.add_symlink("/w/.quillmesh/base.r7", "/outside");
  files.add_file("/outside/precious.toml", "theirs");
  // Not of a replacement: kept.
  files.add_file("/w/.quillmesh/base.r07/x.toml", "?");
  files.add_file("/w/.quillmesh/notes", "mine");
  files.add_file("/w/.quillmesh/file-cache", "quillctl file cache");
  files.add_file("/w/.quillmesh/submit.json", "{}");
  files.add_file("/w/.base.json.tmp-0000abcd", "not in .quillmesh");
  settle_base(files, "/w");
  EXPECT_EQ(quillmesh_listing(files),
            (std::vector<std::string>{"d /w/.quillmesh", "d /w/.quillmesh/base", "f /w/.quillmesh/base.json 0644",
                                      "d /w/.quillmesh/base.r07", "f /w/.quillmesh/base.r07/x.toml 0644",
                                      "f /w/.quillmesh/base/x.toml 0644", "f /w/.quillmesh/file-cache 0644",
                                      "f /w/.quillmesh/notes 0644", "f /w/.quillmesh/submit.json 0644"}));
  EXPECT_EQ(files.contents("/w/.quillmesh/base/x.toml"), "5");
  // The link base.r7 was removed, not followed: the directory it pointed at is untouched.
  EXPECT_EQ(files.contents("/outside/precious.toml"), "theirs");
  // A temporary name outside .quillmesh is never swept, even though it looks like a temporary file
  // of the record.
  EXPECT_EQ(files.contents("/w/.base.json.tmp-0000abcd"), "not in .quillmesh");

  // Without a record, every staged snapshot goes; a broken record changes nothing.
  MemoryFileSystem fresh;
  fresh.add_file("/w/.quillmesh/base.r5/x.toml", "5");
  // Without a record no staged snapshot is the base, so base.r5 is removed. Only the empty
  // .quillmesh is left.
  settle_base(fresh, "/w");
  EXPECT_EQ(quillmesh_listing(fresh), std::vector<std::string>{"d /w/.quillmesh"});
  MemoryFileSystem broken;
  broken.add_file("/w/.quillmesh/base.json", "{");
  broken.add_file("/w/.quillmesh/base.r5/x.toml", "5");
  // A record that does not parse stops settling before any removal, so the staged snapshot is
  // still there afterwards.
  EXPECT_EQ(error_of([&] { settle_base(broken, "/w"); }),
            "reading /w/.quillmesh/base.json: EOF while parsing an object at line 1 column 1");
  EXPECT_EQ(broken.contents("/w/.quillmesh/base.r5/x.toml"), "5");
}

TEST(CommitBase, NeedsTheStagedSnapshotOfItsRevision) {
  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");
  stage_base_tree(files, "/w", 2, {{"a.toml", "a"}});
  // Staging alone moves nothing: the record still reads revision 1, and since no base/ exists the
  // snapshot reads as empty.
  EXPECT_EQ(base_read(files), std::pair(std::int64_t(1), SpecTree{}));
  EXPECT_EQ(error_of([&] {
              (void)commit_base(files, WorkingCopy{"/w", {3, std::nullopt}});
            }),
            "no snapshot of r3 is staged in /w/.quillmesh");
  // The commit that found no staged r3 left the record byte for byte as it was.
  EXPECT_EQ(files.contents("/w/.quillmesh/base.json"), R"({"revision": 1})");
  EXPECT_FALSE(commit_base(files, WorkingCopy{"/w", {2, std::nullopt}}));
  EXPECT_EQ(base_read(files), std::pair(std::int64_t(2), SpecTree{{"a.toml", "a"}}));
  // A record that cannot be written is the commit's own failure.
  stage_base_tree(files, "/w", 3, {{"a.toml", "3"}});
  // Every write now fails with EIO, so the record cannot be written. This failure comes before the
  // commit, so it is thrown rather than returned.
  files.refuse = [](std::string_view what, const std::string&) { return what == "write" ? EIO : 0; };
  EXPECT_EQ(error_of([&] {
              (void)commit_base(files, WorkingCopy{"/w", {3, std::nullopt}});
            }),
            "writing /w/.quillmesh/base.json: Input/output error (os error 5)");
  // The record still names revision 2, so a reader still sees the base of the earlier commit.
  EXPECT_EQ(base_read(files).first, 2);
}

// Once the record is written the base has moved: what then fails (freeing
// the old snapshot, putting the new one in place, removing the traces) is
// returned, naming what failed, for the run to warn of, and the next
// settling does what is left.
TEST(CommitBase, WhatFailsAfterTheCommitIsReturnedAndTheNextSettlingDoesIt) {
  struct Case {
    const char* what;
    const char* path;
    int error;
    const char* left;
  };
  const std::vector<Case> cases = {
      {"remove", "/w/.quillmesh/base.old/b.toml", EIO,
       "removing /w/.quillmesh/base.old/b.toml: Input/output error (os error 5)"},
      {"rmdir", "/w/.quillmesh/base.old", EBUSY,
       "removing /w/.quillmesh/base.old: Device or resource busy (os error 16)"},
      {"rename", "/w/.quillmesh/base.old", EPERM,
       "renaming /w/.quillmesh/base to /w/.quillmesh/base.old: Operation not permitted (os error 1)"},
      {"remove", "/w/.quillmesh/rebase.json", EPERM,
       "removing /w/.quillmesh/rebase.json: Operation not permitted (os error 1)"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");
    files.add_file("/w/.quillmesh/base/a.toml", "1");
    files.add_file("/w/.quillmesh/base/b.toml", "1");
    files.add_file("/w/.quillmesh/rebase.json", R"({"from": 1, "to": 2})");
    stage_base_tree(files, "/w", 2, {{"a.toml", "2"}});
    // Only the one operation on the one path named by the case is refused; every other change goes
    // through.
    files.refuse = [&](std::string_view what, const std::string& path) {
      return what == c.what && path == c.path ? c.error : 0;
    };
    const std::optional<LeftBehind> left = commit_base(files, WorkingCopy{"/w", {2, std::nullopt}});
    ASSERT_TRUE(left) << c.left;
    EXPECT_EQ(left->error.chain(), c.left);
    // Whatever step failed, the reader already sees revision 2 with its new tree. When base/ was
    // not replaced, the staged base.r2 that the record names supplies it.
    EXPECT_EQ(base_read(files), std::pair(std::int64_t(2), SpecTree{{"a.toml", "2"}})) << c.left;
    files.refuse = nullptr;
    // With the refusal lifted, settling finishes the rest: the old snapshot and rebase.json go,
    // and only the record and the new base/ remain.
    settle_base(files, "/w");
    EXPECT_EQ(quillmesh_listing(files),
              (std::vector<std::string>{"d /w/.quillmesh", "d /w/.quillmesh/base", "f /w/.quillmesh/base.json 0644",
                                        "f /w/.quillmesh/base/a.toml 0644"}))
        << c.left;
  }
}

// Another file system mounted where the snapshots go, once the base has
// moved: returned as what the commit could not tidy, but not as what the
// next run clears (it refuses to go in as well, or meets the same busy
// mount), and nothing below the mount is touched.
TEST(CommitBase, AMountInTheWayIsLeftToTheUser) {
  struct Case {
    const char* name;
    std::function<void(MemoryFileSystem&)> mount;
    const char* left;
  };
  const std::vector<Case> cases = {
      {"a mount at base.old",
       [](MemoryFileSystem& files) {
         files.add_file("/w/.quillmesh/base.old/theirs.toml", "theirs");
         // A mount over the place the old snapshot is moved to holds a file that is not the run's,
         // which must stay where it is.
         files.add_mount_point("/w/.quillmesh/base.old");
       },
       "/w/.quillmesh/base.old is a mount point: the run does not go into another file system there; unmount it, "
       "then run this again"},
      {"a mount at base, which no rename moves",
       [](MemoryFileSystem& files) {
         files.refuse = [](std::string_view what, const std::string& path) {
           return what == "rename" && path == "/w/.quillmesh/base" ? EBUSY : 0;
         };
       },
       "renaming /w/.quillmesh/base to /w/.quillmesh/base.old: Device or resource busy (os error 16)"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.add_file("/w/.quillmesh/base.json", R"({"revision": 1})");
    files.add_file("/w/.quillmesh/base/a.toml", "1");
    stage_base_tree(files, "/w", 2, {{"a.toml", "2"}});
    c.mount(files);
    const std::optional<LeftBehind> left = commit_base(files, WorkingCopy{"/w", {2, std::nullopt}});
    ASSERT_TRUE(left) << c.name;
    EXPECT_EQ(left->error.chain(), c.left) << c.name;
    // Unlike the failures above, a second run would meet the same mount. So the LeftBehind says
    // the next run does not clear it.
    EXPECT_FALSE(left->cleared_by_next_run) << c.name;
    // The commit itself happened: the record names revision 2 even though the tidying stopped.
    EXPECT_EQ(base_read(files).first, 2) << c.name;
  }
}

TEST(UnfinishedSnapshots, TheStagedOnesThatTheRecordDoesNotName) {
  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.r4/a.toml", "4");
  files.add_file("/w/.quillmesh/base.r5/a.toml", "5");
  files.add_file("/w/.quillmesh/base.next/a.toml", "being written");
  files.add_file("/w/.quillmesh/base/a.toml", "base");
  // With revision 5 recorded only base.r4 counts. base.next (being written) and base/ are never
  // reported.
  EXPECT_EQ(unfinished_snapshots(files, "/w", 5), (std::vector<SpecTree>{{{"a.toml", "4"}}}));
  EXPECT_EQ(unfinished_snapshots(files, "/w", std::nullopt),
            (std::vector<SpecTree>{{{"a.toml", "4"}}, {{"a.toml", "5"}}}));
  // A root with no .quillmesh yields an empty list rather than an error.
  EXPECT_TRUE(unfinished_snapshots(files, "/none", std::nullopt).empty());

  MemoryFileSystem linked;
  linked.add_file("/outside/base.r4/a.toml", "theirs");
  linked.add_symlink("/w/.quillmesh", "/outside");
  // A .quillmesh that is a link is not followed, so the staged snapshot beyond it is not reported.
  EXPECT_TRUE(unfinished_snapshots(linked, "/w", std::nullopt).empty());
}

TEST(SaveBaseInfo, FinishesAReplacementThatWasCommitted) {
  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 5})");
  files.add_file("/w/.quillmesh/base/a.toml", "4");
  files.add_file("/w/.quillmesh/base.r5/a.toml", "5");
  // The record already names 5 and base.r5 is staged, as a run killed after its commit leaves.
  // Saving the record settles first, so base.r5 takes the place of the old base/.
  save_base_info(files, WorkingCopy{"/w", {5, core::ChangeSetRef{"c", 1, std::nullopt}}});
  EXPECT_EQ(quillmesh_listing(files),
            (std::vector<std::string>{"d /w/.quillmesh", "d /w/.quillmesh/base", "f /w/.quillmesh/base.json 0644",
                                      "f /w/.quillmesh/base/a.toml 0644"}));
  // The snapshot now reads "5" from base/ itself, and no staged directory remains in the listing
  // above.
  EXPECT_EQ(base_read(files), std::pair(std::int64_t(5), SpecTree{{"a.toml", "5"}}));
}

}  // namespace
}  // namespace qm::working_copy
