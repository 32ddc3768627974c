// A rebase or pull killed after each change it makes (the fake file
// system's simulated crash), finished after the server has moved on: the
// next run completes it to the revision it was moving to and moves on from
// there, leaving what uninterrupted runs would have left.
#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "working_copy/move_record.h"
#include "working_copy/working_copy.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using testing::Outcome;
using workcopy_testing::Fixture;
using workcopy_testing::serve_revisions;
using workcopy_testing::unfinished;
using working_copy::SpecTree;

using Revisions = std::map<std::int64_t, SpecTree>;

// What a run leaves: the working files, the base, and every node on disk
// but the file cache (which status writes) and directories left empty.
struct Left {
  SpecTree working;
  std::int64_t base = 0;
  std::vector<std::string> listing;
  bool operator==(const Left&) const = default;
};

Left left_by(Fixture& f) {
  std::vector<std::string> listing = f.files.listing();
  std::erase_if(listing, [&](const std::string& line) {
    return line.find("/.quillmesh/file-cache") != std::string::npos ||
           (line.starts_with("d ") && f.files.list_directory(line.substr(2)).empty());
  });
  const std::optional<working_copy::WorkingCopy> found = working_copy::find_working_copy(f.files, "/w");
  return {working_copy::read_working_tree(f.files, "/w"), found ? found->base.revision : -1, std::move(listing)};
}

void PrintTo(const Left& left, std::ostream* out) {
  *out << "base r" << left.base << "\n";
  for (const auto& [path, text] : left.working) *out << path << ": " << ::testing::PrintToString(text) << "\n";
  for (const std::string& line : left.listing) *out << line << "\n";
}

// r1 → r2 → r3 of a working copy the user edited. r3 puts back the line r2
// changed in revert.toml and changes moved.toml again: merged from r1 with
// r2's text in the working files, both would pass for the user's edits.
const Revisions kRevisions = {
    {1,
     {{"revert.toml", "x\n"},
      {"moved.toml", "1\n"},
      {"mine.toml", "a\nb\nc\nd\ne\n"},
      {"gone.toml", "g\n"},
      {"same/s1.toml", "s\n"},
      {"same/s2.toml", "s\n"}}},
    {2,
     {{"revert.toml", "y\n"},
      {"moved.toml", "2\n"},
      {"mine.toml", "a\nb\nc\nd\nE\n"},
      {"added/n.toml", "n\n"},
      {"same/s1.toml", "s\n"},
      {"same/s2.toml", "s\n"}}},
    {3,
     {{"revert.toml", "x\n"},
      {"moved.toml", "3\n"},
      {"mine.toml", "a\nb\nC\nd\nE\n"},
      {"added/n.toml", "n3\n"},
      {"same/s1.toml", "s\n"}}},
};

SpecTree edited(const Revisions& revisions) {
  SpecTree working = revisions.at(1);
  working["mine.toml"] = "A\nb\nc\nd\ne\n";
  working["local.toml"] = "l\n";
  return working;
}

void start_rebase(Fixture& f, const Revisions& revisions, std::vector<std::int64_t> latest) {
  f.working_copy("/w", "{\n  \"revision\": 1\n}\n", revisions.at(1), edited(revisions));
  serve_revisions(f, latest, revisions);
}

Outcome rebase(Fixture& f) { return f.run(kRebaseCommand, {"rebase"}); }

TEST(FinishingARebase, KilledAnywhereAndFinishedAfterTheServerMovedOnItEndsAsTwoWholeRebases) {
  // The references: r1 → r2 → r3 in two whole runs, and r1 → r3 in one
  // (what a run killed before it changed anything is followed by).
  Fixture two_steps;
  start_rebase(two_steps, kRevisions, {2, 3});
  ASSERT_EQ(rebase(two_steps).status, 0);
  const std::size_t changes = two_steps.files.changes;
  ASSERT_EQ(rebase(two_steps).status, 0);
  const Left after_two = left_by(two_steps);
  EXPECT_EQ(after_two.working.at("revert.toml"), "x\n");
  EXPECT_EQ(after_two.working.at("moved.toml"), "3\n");
  EXPECT_EQ(after_two.working.at("mine.toml"), "A\nb\nC\nd\nE\n");
  Fixture one_step;
  start_rebase(one_step, kRevisions, {3});
  ASSERT_EQ(rebase(one_step).status, 0);
  const Left after_one = left_by(one_step);

  std::size_t finished = 0;
  for (std::size_t n = 0; n < changes; ++n) {
    Fixture f;
    start_rebase(f, kRevisions, {2, 3});
    f.files.crash_after = n;
    const workcopy_testing::CutOff cut = workcopy_testing::cut_off(f, rebase(f));
    const std::string& error = cut.error;
    // Cut off at its last change, the file cache it writes once done (which
    // no failure stops), the run ends as a whole one.
    if (error.empty() && cut.warning.empty() && n + 1 == changes) continue;
    EXPECT_NE((error + cut.warning).find("simulated crash"), std::string::npos) << n;
    f.files.crash_after.reset();
    // Working files written under the old base are always known for the
    // rebase's own: its trace is there until the base has moved, and the
    // failure says so exactly while it is.
    const bool recorded = unfinished(f).has_value();
    const std::int64_t base = left_by(f).base;
    if (working_copy::read_working_tree(f.files, "/w") != edited(kRevisions)) {
      EXPECT_TRUE(recorded || base == 2) << "working files changed, and no trace, after " << n;
    }
    EXPECT_EQ(error.ends_with("\na rebase to r2 is unfinished: `quillctl rebase` finishes it"), recorded)
        << n << ": " << error;
    f.t.out->text.clear();
    const Outcome again = rebase(f);
    EXPECT_EQ(again.error, "") << n;
    EXPECT_EQ(again.status, 0) << n;
    EXPECT_EQ(left_by(f), recorded || base == 2 ? after_two : after_one) << "killed after " << n;
    if (recorded) {
      ++finished;
      EXPECT_EQ(again.out,
                "rebased:       r1 \u2192 r2\nfiles updated: 5\nrebased:       r2 \u2192 r3\nfiles updated: 5\n")
          << n;
    }
  }
  EXPECT_GT(finished, 4u);
}

// r1 → r2 leaves a conflict in c.toml; r3 changes c.toml again. Finishing
// stops at r2 with the conflict as the whole run would have, markers once,
// and says that r3 waits.
TEST(FinishingARebase, ConflictsOfTheRebaseCutShortStopItThere) {
  const Revisions revisions = {
      {1, {{"c.toml", "1\n2\n3\n"}, {"t.toml", "t\n"}, {"u.toml", "u\n"}}},
      {2, {{"c.toml", "1\ntwo\n3\n"}, {"t.toml", "T\n"}, {"u.toml", "U\n"}}},
      {3, {{"c.toml", "1\nTWO\n3\n"}, {"t.toml", "T3\n"}, {"u.toml", "U\n"}}},
  };
  auto start = [&](Fixture& f, std::vector<std::int64_t> latest) {
    SpecTree working = revisions.at(1);
    working["c.toml"] = "1\nzwei\n3\n";
    f.working_copy("/w", R"({"revision": 1})", revisions.at(1), working);
    serve_revisions(f, latest, revisions);
  };
  Fixture whole;
  start(whole, {2});
  const Outcome reference = rebase(whole);
  ASSERT_EQ(reference.status, 3);
  const std::size_t changes = whole.files.changes;
  const Left expected = left_by(whole);
  EXPECT_EQ(expected.working.at("c.toml"), "1\n<<<<<<< working copy\nzwei\n=======\ntwo\n>>>>>>> r2\n3\n");

  std::size_t finished = 0;
  for (std::size_t n = 0; n < changes; ++n) {
    Fixture f;
    start(f, {2, 3});
    f.files.crash_after = n;
    rebase(f);
    f.files.crash_after.reset();
    if (!unfinished(f)) continue;
    ++finished;
    f.t.out->text.clear();
    f.t.err->text.clear();
    const Outcome again = rebase(f);
    EXPECT_EQ(again.status, 3) << n;
    EXPECT_EQ(again.out, reference.out) << n;
    // The revision that came out since is named, with the way there.
    EXPECT_EQ(again.err, "r3 is out: once the conflicts are resolved, `quillctl rebase` moves the working copy there\n")
        << n;
    EXPECT_EQ(left_by(f), expected) << "killed after " << n;
    // Only the latest latest-revision and change-set requests: no archive.
    EXPECT_FALSE(again.requests.back().ends_with("/3/archive")) << n;
  }
  EXPECT_GT(finished, 2u);
}

// A file the user changed after the rebase stopped is never overwritten:
// the run stops before it changes anything and names it. Moved out of the
// way, a file the rebase was rewriting counts as deleted by the user: the
// run ends as the whole rebase followed by that deletion, then a rebase to
// r3, would have (a deletion against r3's change), where a file the rebase
// was creating is created.
TEST(FinishingARebase, AFileChangedAfterTheStopHoldsTheRunUntilItIsMovedOut) {
  Fixture f;
  start_rebase(f, kRevisions, {2, 3});
  // The first file the rebase writes is added/n.toml: "added" is a file.
  f.files.add_file("/w/added", "in the way\n");
  EXPECT_TRUE(rebase(f).error.ends_with("\na rebase to r2 is unfinished: `quillctl rebase` finishes it"));
  f.files.remove_file("/w/added");
  // Edits after the stop, of files the rebase writes and of one it does not.
  f.files.overwrite_file("/w/moved.toml", "my own\n");
  f.files.add_file("/w/added/n.toml", "mine too\n");
  f.files.overwrite_file("/w/local.toml", "still mine\n");
  const std::vector<std::string> before = f.files.listing();
  EXPECT_EQ(rebase(f).error,
            "cannot finish the rebase to r2 without overwriting what changed after it stopped: added/n.toml, "
            "moved.toml; move those files out of the working copy, run `quillctl rebase` again, then carry your "
            "changes back into them");
  EXPECT_EQ(f.files.listing(), before);

  f.files.remove_file("/w/moved.toml");
  f.files.remove_file("/w/added/n.toml");
  const Outcome again = rebase(f);
  EXPECT_EQ(again.error, "");
  EXPECT_EQ(again.status, 3);
  const Left left = left_by(f);
  EXPECT_EQ(left.base, 3);
  EXPECT_EQ(left.working.at("moved.toml"), "<<<<<<< working copy\n# (deleted)\n=======\n3\n>>>>>>> r3\n");
  EXPECT_EQ(left.working.at("added/n.toml"), "n3\n");
  EXPECT_EQ(left.working.at("local.toml"), "still mine\n");
}

// A file the user deleted after a move stopped stays deleted: the move
// ends as it would have had it not stopped, followed by the deletion.
TEST(FinishingARebase, AFileDeletedAfterTheStopStaysDeleted) {
  // The reference: the whole rebase to r2, the deletion, a rebase to r3.
  Fixture whole;
  start_rebase(whole, kRevisions, {2, 3});
  ASSERT_EQ(rebase(whole).status, 0);
  whole.files.remove_file("/w/revert.toml");
  whole.t.out->text.clear();
  const Outcome reference = rebase(whole);
  EXPECT_EQ(reference.status, 3);
  EXPECT_EQ(reference.out, "rebased:       r2 \u2192 r3\nfiles updated: 5\nconflict: revert.toml\n");

  Fixture f;
  start_rebase(f, kRevisions, {2, 3});
  // Stopped before any working file changed: revert.toml still holds r1's text.
  f.files.add_file("/w/added", "in the way\n");
  ASSERT_TRUE(rebase(f).error.ends_with("\na rebase to r2 is unfinished: `quillctl rebase` finishes it"));
  f.files.remove_file("/w/added");
  f.files.remove_file("/w/revert.toml");
  f.t.out->text.clear();
  const Outcome finished = rebase(f);
  EXPECT_EQ(finished.status, 3);
  EXPECT_EQ(finished.out, "rebased:       r1 \u2192 r2\nfiles updated: 5\n" + reference.out);
  EXPECT_EQ(left_by(f), left_by(whole));
}

}  // namespace
}  // namespace qm::commands
