// A pull of a clean working copy killed after each change it makes: what it
// wrote never passes for the user's edits, and the next `spec pull` or
// `rebase` finishes it to the revision it was pulling, then moves on. And
// the traces of moves that cannot be read.
#include <gtest/gtest.h>

#include <functional>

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
using workcopy_testing::usage_error;
using working_copy::SpecTree;

using Revisions = std::map<std::int64_t, SpecTree>;

const std::string kUnfinishedPull = "a pull to r5 is unfinished: `quillctl spec pull` finishes it";

const Revisions kPullRevisions = {
    {4, {{"layers/l1.toml", "1\n"}, {"layers/l2.toml", "2\n"}, {"gone/deep/g.toml", "g\n"}, {"same.toml", "s\n"}}},
    {5, {{"layers/l1.toml", "1b\n"}, {"layers/l2.toml", "2b\n"}, {"five/f.toml", "f\n"}, {"same.toml", "s\n"}}},
    {6, {{"layers/l1.toml", "1\n"}, {"layers/l2.toml", "2c\n"}, {"six.toml", "6\n"}, {"same.toml", "s\n"}}},
};

void start(Fixture& f, std::vector<std::int64_t> latest) {
  f.working_copy("/w", "{\n  \"revision\": 4\n}\n", kPullRevisions.at(4), kPullRevisions.at(4));
  f.files.add_file("/w/README.md", "mine");
  serve_revisions(f, latest, kPullRevisions);
}

Outcome pull(Fixture& f) { return f.run(kSpecCommand, {"spec", "pull"}); }

// Every node on disk but the file cache (which status writes).
std::vector<std::string> listing(Fixture& f) {
  std::vector<std::string> lines = f.files.listing();
  std::erase_if(lines,
                [](const std::string& line) { return line.find("/.quillmesh/file-cache") != std::string::npos; });
  return lines;
}

TEST(FinishingAPull, KilledAnywhereItIsSaidRefusedAndFinishedAfterTheServerMovedOn) {
  Fixture whole;
  start(whole, {5, 6});
  ASSERT_EQ(pull(whole).error, "");
  const std::size_t changes = whole.files.changes;
  ASSERT_EQ(pull(whole).error, "");
  const std::vector<std::string> expected = listing(whole);

  struct Finisher {
    const char* name;
    std::function<Outcome(Fixture&)> run;
    std::string out;  // after a recorded kill
  };
  const std::vector<Finisher> finishers = {
      {"spec pull", pull, "r5: 4 files in /w/.\nr6: 4 files in /w/.\n"},
      {"rebase", [](Fixture& f) { return f.run(kRebaseCommand, {"rebase"}); },
       "r5: 4 files in /w\nrebased:       r5 \u2192 r6\nfiles updated: 4\n"},
  };
  std::size_t recorded = 0;
  for (const Finisher& finisher : finishers) {
    for (std::size_t n = 0; n < changes; ++n) {
      Fixture f;
      start(f, {5, 6});
      f.files.crash_after = n;
      const workcopy_testing::CutOff cut = workcopy_testing::cut_off(f, pull(f));
      const std::string& error = cut.error;
      // Cut off at its last change, the file cache it writes once done (which
      // no failure stops), the run ends as a whole one.
      if (error.empty() && cut.warning.empty() && n + 1 == changes) continue;
      EXPECT_TRUE(!cut.warning.empty() || error.ends_with("simulated crash") || error.ends_with("\n" + kUnfinishedPull))
          << n << error;
      f.files.crash_after.reset();

      const bool written = working_copy::read_working_tree(f.files, "/w") != kPullRevisions.at(4);
      const std::int64_t base = working_copy::find_working_copy(f.files, "/w")->base.revision;
      EXPECT_TRUE(!written || base == 5 || unfinished(f)) << "working files changed, and no trace, after " << n;
      // Killed once the base had moved, the pull is not said to be
      // unfinished: it is done, and warns of what it could not tidy.
      if (base == 5) {
        EXPECT_TRUE(error.empty() && !cut.warning.empty()) << n << ": " << error;
      }
      if (unfinished(f)) {
        ++recorded;
        EXPECT_TRUE(error.ends_with("\n" + kUnfinishedPull)) << n << ": " << error;
        EXPECT_EQ(f.run(kStatusCommand, {"status"}).status, 0) << n;
        EXPECT_EQ(f.err(), kUnfinishedPull + "\n") << n;
        const std::size_t sent = f.requests().size();
        EXPECT_EQ(f.run(kChangesetCommand, {"changeset", "submit", "-m", "T"}).error, kUnfinishedPull) << n;
        EXPECT_EQ(f.run(kValidateCommand, {"validate"}).error, kUnfinishedPull) << n;
        EXPECT_EQ(f.requests().size(), sent) << n;
      }
      f.t.out->text.clear();
      const Outcome again = finisher.run(f);
      EXPECT_EQ(again.error, "") << finisher.name << " after " << n;
      EXPECT_EQ(listing(f), expected) << finisher.name << " after " << n;
      if (unfinished(f)) ADD_FAILURE() << finisher.name << " left a trace after " << n;
      if (base == 4 && written) {
        EXPECT_EQ(again.out, finisher.out) << finisher.name << " after " << n;
      }
    }
  }
  EXPECT_GT(recorded, 8u);
}

// A file the user changed after the pull stopped is never overwritten: the
// run stops before it changes anything and names it. Moved out, the file
// counts as deleted by the user: the pull ends as the whole pull followed
// by that deletion would have, and the next pull refuses the change.
TEST(FinishingAPull, AFileChangedAfterTheStopHoldsTheRunUntilItIsMovedOut) {
  Fixture f;
  start(f, {5, 6});
  // The pull removes gone/deep/g.toml, then writes five/f.toml: "five" is a file.
  f.files.add_file("/w/five", "in the way\n");
  EXPECT_TRUE(pull(f).error.ends_with("\n" + kUnfinishedPull));
  f.files.remove_file("/w/five");
  f.files.overwrite_file("/w/layers/l2.toml", "my own\n");
  const std::vector<std::string> before = f.files.listing();
  EXPECT_EQ(pull(f).error,
            "cannot finish the pull to r5 without overwriting what changed after it stopped: layers/l2.toml; move "
            "that file out of the working copy, run `quillctl spec pull` again, then carry your change back into it");
  EXPECT_EQ(f.files.listing(), before);
  f.files.remove_file("/w/layers/l2.toml");
  f.t.out->text.clear();
  EXPECT_EQ(usage_error(pull(f)), "the working copy has 1 changed file(s); submit them, or use `quillctl rebase`");
  EXPECT_EQ(f.out(), "r5: 4 files in /w/.\n");
  SpecTree expected = kPullRevisions.at(5);
  expected.erase("layers/l2.toml");
  EXPECT_EQ(working_copy::read_working_tree(f.files, "/w"), expected);
  EXPECT_EQ(working_copy::find_working_copy(f.files, "/w")->base.revision, 5);
  EXPECT_FALSE(unfinished(f));
}

// The traces of moves are the working copy's own files: anything but a
// regular file that reads as a record with revisions a run can make
// stops the commands that read it, at once, naming it and saying what
// the user can do.
TEST(MoveRecords, OneThatCannotBeReadStopsTheCommandsNamingIt) {
  auto advice = [](const std::string& kind) {
    return "remove it to go on, then look over the local changes (`quillctl diff`) before you send them: a " + kind +
           " that stopped half-way may have left the server's text in working files";
  };
  struct Case {
    const char* name;
    const char* file;
    std::optional<std::string> text;  // nothing: a FIFO
    std::string why;
  };
  const std::vector<Case> cases = {
      {"a FIFO", "rebase.json", std::nullopt, "not a regular file"},
      {"a FIFO", "pull.json", std::nullopt, "not a regular file"},
      {"the same revision", "rebase.json", R"({"from": 4, "to": 4})",
       "a rebase from r4 to r4 is not one that a run makes"},
      {"a negative revision", "pull.json", R"({"from": 4, "to": -2})",
       "a pull from r4 to r-2 is not one that a run makes"},
      {"no record", "rebase.json", "[]",
       "invalid length 0, expected struct MoveRecord with 6 elements at line 1 column 2"},
  };
  for (const Case& c : cases) {
    Fixture f;
    start(f, {5});
    const std::string path = std::string("/w/.quillmesh/") + c.file;
    if (c.text) {
      f.files.add_file(path, *c.text);
    } else {
      f.files.add_special(path);
    }
    const std::string kind = std::string(c.file) == "rebase.json" ? "rebase" : "pull";
    const std::string message = "reading " + path + ": " + c.why + "\n" + advice(kind);
    EXPECT_EQ(f.run(kStatusCommand, {"status"}).error, message) << c.name << " " << c.file;
    EXPECT_EQ(f.run(kDiffCommand, {"diff"}).error, message) << c.name << " " << c.file;
    EXPECT_EQ(f.run(kChangesetCommand, {"changeset", "submit", "-m", "T"}).error, message) << c.name;
    EXPECT_EQ(f.run(kRebaseCommand, {"rebase"}).error, message) << c.name << " " << c.file;
    // The pull too names the record plainly, not as /w/./.quillmesh/….
    EXPECT_EQ(pull(f).error, message) << c.name << " " << c.file;
  }
}

// What a record names beyond itself, the texts it staged and the revision
// it moves to, is checked before anything changes: a record that cannot be
// carried out is named with what the user can do, not retried for ever.
TEST(MoveRecords, WhatARecordNamesIsCheckedBeforeItIsCarriedOut) {
  const std::string old_text = "a\n";
  const std::string new_text = "a, r7\n";
  auto record = [&](const std::string& after) {
    return R"({"from": 4, "to": 7, "version": 2, "conflicts": [], "changes": [{"path": "a.toml", "before_digest": ")" +
           working_copy::text_digest(old_text) + R"(", "after_digest": ")" + after + R"("}]})";
  };
  struct Case {
    const char* name;
    std::optional<std::string> staged;  // the text in .quillmesh/writes/a.toml
    bool archive;                       // r7 on the server
    std::string why;
  };
  const std::vector<Case> cases = {
      {"a revision the server does not have", new_text, false, "the server has no r7"},
      {"a staged text that is gone", std::nullopt, true,
       "the text it writes to a.toml is gone (/w/.quillmesh/writes/a.toml)"},
      {"a staged text that is damaged", "a, r7, damaged\n", true,
       "the text it writes to a.toml is damaged (/w/.quillmesh/writes/a.toml)"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.working_copy("/w", R"({"revision": 4})", {{"a.toml", old_text}}, {{"a.toml", old_text}});
    f.files.add_file("/w/.quillmesh/rebase.json", record(working_copy::text_digest(new_text)));
    if (c.staged) f.files.add_file("/w/.quillmesh/writes/a.toml", *c.staged);
    serve_revisions(f, {7}, c.archive ? Revisions{{7, {{"a.toml", new_text}}}} : Revisions{});
    f.files.add_file("/w/.quillmesh/lock", "", 0600);
    const std::vector<std::string> before = f.files.listing();
    EXPECT_EQ(f.run(kRebaseCommand, {"rebase"}).error,
              "reading /w/.quillmesh/rebase.json: " + c.why +
                  "\nremove it to go on, then look over the local changes (`quillctl diff`) before you send them: a "
                  "rebase that stopped half-way may have left the server's text in working files")
        << c.name;
    EXPECT_EQ(f.files.listing(), before) << c.name;
  }
  // An earlier release's record holds the texts itself.
  Fixture f;
  f.working_copy("/w", R"({"revision": 4})", {{"a.toml", old_text}}, {{"a.toml", old_text}});
  f.files.add_file("/w/.quillmesh/rebase.json",
                   R"({"from": 4, "to": 7, "conflicts": [], "changes": [{"path": "a.toml", "before": ")" +
                       working_copy::text_digest(old_text) + R"(", "after": "a, r7\n"}]})");
  serve_revisions(f, {7}, {{7, {{"a.toml", new_text}}}});
  const Outcome finished = f.run(kRebaseCommand, {"rebase"});
  EXPECT_EQ(finished.error, "");
  EXPECT_EQ(finished.out, "rebased:       r4 \u2192 r7\nfiles updated: 1\n");
  EXPECT_EQ(f.files.contents("/w/a.toml"), new_text);
  EXPECT_FALSE(unfinished(f));
}

TEST(MoveRecords, APullDuringAnUnfinishedRebaseSaysHowToFinishIt) {
  Fixture f;
  start(f, {5});
  f.files.add_file("/w/.quillmesh/rebase.json", R"({"from": 4, "to": 7})");
  EXPECT_EQ(usage_error(pull(f)), "a rebase to r7 is unfinished: `quillctl rebase` finishes it");
  EXPECT_TRUE(f.requests().empty());
}

}  // namespace
}  // namespace qm::commands
