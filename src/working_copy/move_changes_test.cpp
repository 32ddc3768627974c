// The changes of a move, its record on disk, and what settling the base
// keeps of an unfinished one.
#include "working_copy/move_changes.h"

#include <gtest/gtest.h>

#include "platform/testing/memory_file_system.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/copy_folders.h"
#include "working_copy/test_support.h"

namespace qm::working_copy {
namespace {

using platform::testing::MemoryFileSystem;
using Text = std::optional<std::string>;

// One file a move found holding `before` and turns into `after`, and what
// finishing makes of the file as it is now.
TEST(MoveChanges, WhatFinishingDoesWithEachStateOfAFile) {
  // One file's history: what the move found, what it writes (none for a deletion), and what the
  // file holds now, with the state finishing should give it.
  struct Case {
    const char* name;
    Text before, after, now;
    ChangeState state;
  };
  const Text none;
  // Covers every pairing of found, written and current text across overwrite, create and delete
  // moves, one case for each branch of change_state.
  const std::vector<Case> cases = {
      {"not written yet", "old\n", "new\n", "old\n", ChangeState::ToDo},
      {"written", "old\n", "new\n", "new\n", ChangeState::Done},
      // The move renames its text over the file, never leaving it missing.
      {"deleted by the user after the stop", "old\n", "new\n", none, ChangeState::DeletedByUser},
      {"edited after the stop", "old\n", "new\n", "mine\n", ChangeState::ChangedAfterStop},
      {"to be created, not yet", none, "new\n", none, ChangeState::ToDo},
      {"to be created, created", none, "new\n", "new\n", ChangeState::Done},
      {"to be created, made by the user", none, "new\n", "mine\n", ChangeState::ChangedAfterStop},
      {"to be deleted, not yet", "old\n", none, "old\n", ChangeState::ToDo},
      {"to be deleted, deleted", "old\n", none, none, ChangeState::Done},
      {"to be deleted, edited after the stop", "old\n", none, "mine\n", ChangeState::ChangedAfterStop},
  };
  // Each case builds a fresh one-file tree as the move found it and one as it is now, so the cases
  // share nothing.
  for (const Case& c : cases) {
    SpecTree found, now;
    if (c.before) found["a.toml"] = *c.before;
    if (c.now) now["a.toml"] = *c.now;
    // The changes are worked out from the found tree, as a move does before touching files, then
    // judged against the tree as it is now.
    const std::vector<MoveChange> changes = move_changes(found, {{"a.toml", c.after}});
    ASSERT_EQ(changes.size(), 1u) << c.name;
    EXPECT_EQ(changes[0].before.has_value(), c.before.has_value()) << c.name;
    EXPECT_EQ(change_state(now, changes[0]), c.state) << c.name;
    // changed_after_stop must name the file exactly when change_state says it changed after the
    // stop, and name nothing otherwise.
    EXPECT_EQ(changed_after_stop(now, changes).size(), c.state == ChangeState::ChangedAfterStop ? 1u : 0u) << c.name;
  }
  // A file that already holds what the move writes is no change of it.
  EXPECT_TRUE(move_changes({{"a.toml", "same\n"}}, {{"a.toml", "same\n"}, {"b.toml", std::nullopt}}).empty());
  // Digests of different texts differ, and even an empty text gets a full 32-character digest, so
  // an empty file is never confused with no digest.
  EXPECT_NE(text_digest("a"), text_digest("b"));
  EXPECT_EQ(text_digest("").size(), 32u);
}

TEST(MoveRecords, WrittenAndReadBackOfEitherKind) {
  MemoryFileSystem files;
  // The working copy's base is at revision 4, matching the base.json written below, so a record of
  // a move from 4 counts as unfinished.
  const WorkingCopy working_copy{"/w", {4, std::nullopt}};
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 4})");
  // A record from r4 to r7 with one rewrite and one deletion, one conflict, no texts held, and the
  // changes to the base snapshot.
  const MoveRecord record{4,
                          7,
                          std::vector<MoveChange>{{"a.toml", text_digest("a\n"), text_digest("b\n")},
                                                  {"gone.toml", text_digest("x"), std::nullopt}},
                          {"a.toml"},
                          std::nullopt,
                          std::vector<BaseChange>{{"a.toml", text_digest("b7\n")}, {"gone.toml", std::nullopt}}};
  // The same record is written under each kind, read back equal, seen as the unfinished move of
  // that kind, and then removed so the next kind starts clean.
  for (MoveKind kind : {MoveKind::Rebase, MoveKind::Pull}) {
    MoveRecord written = record;
    // Conflicts are cleared for a pull, since a record of a pull with conflicts is refused when
    // read.
    if (kind == MoveKind::Pull) written.conflicts.clear();
    record_move(*open_quillmesh(files, "/w"), kind, written);
    EXPECT_EQ(read_move_record(files, "/w", kind), written);
    const std::optional<UnfinishedMove> move = unfinished_move(files, working_copy);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->kind, kind);
    remove_move_records(*open_quillmesh(files, "/w"));
    EXPECT_FALSE(unfinished_move(files, working_copy));
  }
  // Earlier releases: a rebase that held its texts itself, and one that
  // held only its revisions.
  files.add_file("/w/.quillmesh/rebase.json", R"({"from": 4, "to": 7, "conflicts": [], "changes": [)"
                                              R"({"path": "a.toml", "before": null, "after": "b\n"},)"
                                              R"({"path": "gone.toml", "before": ")" +
                                                  text_digest("x") + R"(", "after": null}]})");
  // A record holding an "after" text keeps that text in the record's texts and takes its digest as
  // the change's after; the null "before" stays empty and the digest given for "gone.toml" reads
  // back unchanged.
  EXPECT_EQ(read_move_record(files, "/w", MoveKind::Rebase),
            (MoveRecord{4,
                        7,
                        std::vector<MoveChange>{{"a.toml", std::nullopt, text_digest("b\n")},
                                                {"gone.toml", text_digest("x"), std::nullopt}},
                        {},
                        SpecTree{{"a.toml", "b\n"}},
                        std::nullopt}));
  // A record holding only revisions reads back with no changes, no texts and no base changes, each
  // left empty rather than made empty lists.
  files.add_file("/w/.quillmesh/rebase.json", "{\n  \"from\": 4,\n  \"to\": 7\n}\n");
  EXPECT_EQ(read_move_record(files, "/w", MoveKind::Rebase),
            (MoveRecord{4, 7, std::nullopt, {}, std::nullopt, std::nullopt}));
}

// A record is checked whole when it is read: what it names is what a run
// writes, or the record is refused, named, with what the user can do.
TEST(MoveRecords, CheckedWholeWhenRead) {
  // Every change in these records carries the same valid digest, so each case fails only on the
  // part it names.
  const std::string digest = text_digest("x");
  auto change = [&](const std::string& path) {
    return R"({"path": ")" + path + R"(", "before_digest": null, "after_digest": ")" + digest + R"("})";
  };
  // Builds a version 3 record text from its changes, its revisions (r4 to r7 unless given) and its
  // base changes, so each case differs from a valid record in one place.
  auto record = [&](const std::string& changes, const std::string& rest = R"("from": 4, "to": 7)",
                    const std::string& base_changes = "") {
    return "{" + rest + R"(, "version": 3, "changes": [)" + changes + R"(], "base_changes": [)" + base_changes + "]}";
  };
  struct Case {
    const char* name;
    MoveKind kind;
    std::string text;
    std::string why;
  };
  // Each case pairs a record text that must be refused with the reason the error must give; the
  // reason comes right after the record's path.
  const std::vector<Case> cases = {
      {"a rebase that stays", MoveKind::Rebase, record("", R"("from": 7, "to": 7)"),
       "a rebase from r7 to r7 is not one that a run makes"},
      {"a path that goes up", MoveKind::Rebase, record(change("../outside.toml")),
       "\"../outside.toml\" is not a spec file path"},
      {"an absolute path", MoveKind::Pull, record(change("/etc/a.toml")), "\"/etc/a.toml\" is not a spec file path"},
      {"the base record", MoveKind::Rebase, record(change(".quillmesh/base.json")),
       "\".quillmesh/base.json\" is not a spec file path"},
      {"no spec file", MoveKind::Rebase, record(change("notes.txt")), "\"notes.txt\" is not a spec file path"},
      {"a control character", MoveKind::Rebase, record(change("a\\u0007.toml")),
       "\"a\\u{7}.toml\" is not a spec file path"},
      {"a path twice", MoveKind::Pull, record(change("a.toml") + "," + change("a.toml")), "\"a.toml\" is listed twice"},
      {"paths out of order", MoveKind::Pull, record(change("b.toml") + "," + change("a.toml")),
       "\"a.toml\" is out of path order"},
      {"a damaged digest", MoveKind::Rebase,
       record(R"({"path": "a.toml", "before_digest": "909", "after_digest": null})"),
       "\"909\" of \"a.toml\" is no digest"},
      {"a conflict in a pull", MoveKind::Pull,
       R"({"from": 4, "to": 7, "version": 3, "conflicts": ["a.toml"], "changes": [], "base_changes": []})",
       "a pull leaves no conflicts"},
      {"a snapshot change outside the tree", MoveKind::Rebase,
       record("", R"("from": 4, "to": 7)", R"({"path": "../b.toml", "after_digest": null})"),
       "\"../b.toml\" is not a spec file path"},
      {"a snapshot change twice", MoveKind::Pull,
       record("", R"("from": 4, "to": 7)",
              R"({"path": "b.toml", "after_digest": null}, {"path": "b.toml", "after_digest": null})"),
       "\"b.toml\" is listed twice"},
      {"a later release's", MoveKind::Rebase, R"({"from": 4, "to": 7, "version": 4, "changes": []})",
       "version 4 is not one that this release reads"},
      {"no snapshot changes", MoveKind::Rebase, R"({"from": 4, "to": 7, "version": 3, "changes": []})",
       "missing field `base_changes`"},
      {"no changes", MoveKind::Rebase, R"({"from": 4, "to": 7, "version": 2})", "missing field `changes`"},
      {"larger than a tree file", MoveKind::Rebase, std::string(kMaxRecordBytes + 1, ' '),
       "larger than 67108864 bytes"},
  };
  // A fresh file system per case, with the base at r4, keeps one refused record from touching the
  // next.
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.add_file("/w/.quillmesh/base.json", R"({"revision": 4})");
    // A rebase record is read from rebase.json, a pull record from pull.json, so the path in the
    // message depends on the kind.
    const std::string path = std::string("/w/.quillmesh/") + (c.kind == MoveKind::Rebase ? "rebase" : "pull") + ".json";
    files.add_file(path, c.text);
    // The refusal names the file and its reason, then tells the user to remove the record and look
    // over their local changes, naming the kind of move in the advice.
    EXPECT_EQ(testing::error_of([&] { read_move_record(files, "/w", c.kind); }),
              "reading " + path + ": " + c.why +
                  "\nremove it to go on, then look over the local changes (`quillctl diff`) before you send them: a " +
                  std::string(move_name(c.kind)) +
                  " that stopped half-way may have left the server's text in working "
                  "files")
        << c.name;
  }
}

// Settling the base keeps the snapshot that an unfinished move staged and
// removes a stale trace with everything else an interrupted run left.
TEST(MoveRecords, SettlingKeepsWhatAnUnfinishedMoveStagedAndDropsStaleTraces) {
  // The base is at r4, with snapshots staged for r7 and r9, a pull record from r4 to r7, a rebase
  // record from r3 to r4, a leftover temporary file of the pull record, and a staged text.
  MemoryFileSystem files;
  files.add_file("/w/.quillmesh/base.json", R"({"revision": 4})");
  files.add_file("/w/.quillmesh/base/a.toml", "4\n");
  files.add_file("/w/.quillmesh/base.r7/a.toml", "7\n");
  files.add_file("/w/.quillmesh/base.r9/a.toml", "9\n");
  files.add_file("/w/.quillmesh/pull.json", R"({"from": 4, "to": 7})");
  files.add_file("/w/.quillmesh/rebase.json", R"({"from": 3, "to": 4})");
  files.add_file("/w/.quillmesh/.pull.json.tmp-0badf00d", "{");
  files.add_file("/w/.quillmesh/writes/a.toml", "7\n");
  settle_base(files, "/w");
  // The pull from the base's r4 keeps its staged r7 snapshot, its record and its staged text; the
  // r9 snapshot, the rebase record from r3 and the temporary file are removed.
  EXPECT_EQ(read_staged_tree(files, "/w", 7), (SpecTree{{"a.toml", "7\n"}}));
  EXPECT_FALSE(read_staged_tree(files, "/w", 9));
  EXPECT_TRUE(files.contents("/w/.quillmesh/pull.json"));
  EXPECT_FALSE(files.contents("/w/.quillmesh/rebase.json"));
  EXPECT_FALSE(files.contents("/w/.quillmesh/.pull.json.tmp-0badf00d"));
  EXPECT_TRUE(files.contents("/w/.quillmesh/writes/a.toml"));

  // Once the base has moved, the pull's trace is stale too.
  EXPECT_FALSE(commit_base(files, WorkingCopy{"/w", {7, std::nullopt}}));
  // Once the base is committed at r7, the pull's record and its staged texts are gone.
  EXPECT_FALSE(files.contents("/w/.quillmesh/pull.json"));
  EXPECT_EQ(files.stat("/w/.quillmesh/writes", false).type, platform::FileType::Missing);
  // Texts staged for no unfinished move go with the next settling.
  files.add_file("/w/.quillmesh/writes/b.toml", "b\n");
  // A staged text with no unfinished move behind it is removed by settling, and the base now reads
  // as r7's snapshot.
  settle_base(files, "/w");
  EXPECT_EQ(files.stat("/w/.quillmesh/writes", false).type, platform::FileType::Missing);
  EXPECT_EQ(read_base_tree(files, *find_working_copy(files, "/w")), (SpecTree{{"a.toml", "7\n"}}));
}

}  // namespace
}  // namespace qm::working_copy
