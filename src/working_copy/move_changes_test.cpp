// The changes of a move, its record on disk, and what settling the base
// keeps of an unfinished one.
#include "working_copy/move_changes.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_file_system.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/test_support.h"

namespace qm::working_copy {
namespace {

using platform::testing::MemoryFileSystem;
using Text = std::optional<std::string>;

// One file a move found holding `before` and turns into `after`, and what
// finishing makes of the file as it is now.
TEST(MoveChanges, WhatFinishingDoesWithEachStateOfAFile) {
  struct Case {
    const char* name;
    Text before, after, now;
    bool changed_after_stop;
    bool to_write;
  };
  const Text none;
  const std::vector<Case> cases = {
      {"not written yet", "old\n", "new\n", "old\n", false, true},
      {"written", "old\n", "new\n", "new\n", false, false},
      {"moved out of the way", "old\n", "new\n", none, false, true},
      {"edited after the stop", "old\n", "new\n", "mine\n", true, false},
      {"to be created, not yet", none, "new\n", none, false, true},
      {"to be created, made by the user", none, "new\n", "mine\n", true, false},
      {"to be deleted, not yet", "old\n", none, "old\n", false, true},
      {"to be deleted, deleted", "old\n", none, none, false, false},
      {"to be deleted, edited after the stop", "old\n", none, "mine\n", true, false},
  };
  for (const Case& c : cases) {
    SpecTree found, now;
    if (c.before) found["a.toml"] = *c.before;
    if (c.now) now["a.toml"] = *c.now;
    const std::vector<MoveChange> changes = move_changes(found, {{"a.toml", c.after}});
    ASSERT_EQ(changes.size(), 1u) << c.name;
    EXPECT_EQ(changes[0].before.has_value(), c.before.has_value()) << c.name;
    EXPECT_EQ(changed_after_stop(now, changes),
              c.changed_after_stop ? std::vector<std::string>{"a.toml"} : std::vector<std::string>{})
        << c.name;
    if (!c.changed_after_stop) {
      const Overlay expected = c.to_write ? Overlay{{"a.toml", c.after}} : Overlay{};
      EXPECT_EQ(remaining_changes(now, changes), expected) << c.name;
    }
  }
  // A file that already holds what the move writes is no change of it.
  EXPECT_TRUE(move_changes({{"a.toml", "same\n"}}, {{"a.toml", "same\n"}, {"b.toml", std::nullopt}}).empty());
  EXPECT_NE(text_digest("a"), text_digest("b"));
  EXPECT_EQ(text_digest("").size(), 32u);
}

TEST(MoveRecords, WrittenAndReadBackOfEitherKind) {
  MemoryFileSystem files;
  const WorkingCopy working_copy{"/w", {4, std::nullopt}};
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 4})");
  const MoveRecord record{
      4, 7, std::vector<MoveChange>{{"a.toml", text_digest("a\n"), "b\n"}, {"gone.toml", "x", {}}}, {"a.toml"}};
  for (MoveKind kind : {MoveKind::Rebase, MoveKind::Pull}) {
    record_move(files, working_copy, kind, record);
    EXPECT_EQ(read_move_record(files, "/w", kind), record);
    const std::optional<UnfinishedMove> move = unfinished_move(files, working_copy);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->kind, kind);
    remove_move_records(files, "/w");
    EXPECT_FALSE(unfinished_move(files, working_copy));
  }
  // The two numbers an earlier release wrote: a rebase without its texts.
  files.add_file("/w/.quillmesh/rebase.json", "{\n  \"from\": 4,\n  \"to\": 7\n}\n");
  EXPECT_EQ(read_move_record(files, "/w", MoveKind::Rebase), (MoveRecord{4, 7, std::nullopt, {}}));
}

// Settling the base keeps the snapshot that an unfinished move staged and
// removes a stale trace with everything else an interrupted run left.
TEST(MoveRecords, SettlingKeepsWhatAnUnfinishedMoveStagedAndDropsStaleTraces) {
  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 4})");
  files.add_file("/w/.quillmesh/base/a.toml", "4\n");
  files.add_file("/w/.quillmesh/base.r7/a.toml", "7\n");
  files.add_file("/w/.quillmesh/base.r9/a.toml", "9\n");
  files.add_file("/w/.quillmesh/pull.json", R"({"from": 4, "to": 7})");
  files.add_file("/w/.quillmesh/rebase.json", R"({"from": 3, "to": 4})");
  files.add_file("/w/.quillmesh/.pull.json.tmp-0badf00d", "{");
  settle_base(files, "/w");
  EXPECT_EQ(read_staged_tree(files, "/w", 7), (SpecTree{{"a.toml", "7\n"}}));
  EXPECT_FALSE(read_staged_tree(files, "/w", 9));
  EXPECT_TRUE(files.contents("/w/.quillmesh/pull.json"));
  EXPECT_FALSE(files.contents("/w/.quillmesh/rebase.json"));
  EXPECT_FALSE(files.contents("/w/.quillmesh/.pull.json.tmp-0badf00d"));

  // Once the base has moved, the pull's trace is stale too.
  commit_base(files, WorkingCopy{"/w", {7, std::nullopt}});
  EXPECT_FALSE(files.contents("/w/.quillmesh/pull.json"));
  EXPECT_EQ(read_base_tree(files, *find_working_copy(files, "/w")), (SpecTree{{"a.toml", "7\n"}}));
}

}  // namespace
}  // namespace qm::working_copy
