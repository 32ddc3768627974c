// `rebase` and `spec pull` killed after each change they make (the fake file
// system's simulated crash): the working copy stays consistent (its record
// and its snapshot are of one revision) and the same command run again
// ends where an uninterrupted run ends.
#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "working_copy/working_copy.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using testing::Outcome;
using workcopy_testing::archive_of;
using workcopy_testing::cut_off;
using workcopy_testing::CutOff;
using workcopy_testing::Fixture;
using workcopy_testing::kLayer;
using workcopy_testing::kLayerEdited;
using workcopy_testing::kLayerLoose;
using working_copy::SpecTree;

void serve(Fixture& f, std::int64_t latest, const std::map<std::int64_t, SpecTree>& revisions) {
  workcopy_testing::serve_revisions(f, {latest}, revisions);
}

// The revision the record names and whether the snapshot read with it is
// that revision's tree; nothing when no working copy is found.
std::optional<std::int64_t> consistent_revision(Fixture& f, const std::map<std::int64_t, SpecTree>& revisions) {
  std::optional<working_copy::WorkingCopy> found = working_copy::find_working_copy(f.files, "/w");
  if (!found) return std::nullopt;
  auto tree = revisions.find(found->base.revision);
  if (tree == revisions.end()) return -1;
  return working_copy::read_base_tree(f.files, *found) == tree->second ? found->base.revision : -1;
}

// The changes an uninterrupted run makes, and what it leaves on disk.
struct Uninterrupted {
  std::size_t changes;
  std::vector<std::string> listing;
};

// Every node on disk but the file cache, which a run that finishes another
// does not write.
std::vector<std::string> listing_but_cache(Fixture& f) {
  std::vector<std::string> listing = f.files.listing();
  std::erase_if(listing,
                [](const std::string& line) { return line.find("/.quillmesh/file-cache") != std::string::npos; });
  return listing;
}

template <typename Start, typename Run>
Uninterrupted run_whole(Start start, Run run) {
  Fixture f;
  start(f);
  EXPECT_EQ(run(f).error, "");
  return {f.files.changes, listing_but_cache(f)};
}

TEST(InterruptedRebase, KilledAfterAnyChangeTheBaseStaysWholeAndARerunFinishes) {
  // r4 to r7 without a conflict: a change on the server alone, one merged
  // with a local edit, a file added and one deleted there, a local addition.
  const std::map<std::int64_t, SpecTree> revisions = {
      {4, {{"layers/web.toml", kLayer}, {"mine.toml", "1\n2\n3\n4\n"}, {"theirs.toml", "t\n"}, {"gone/g.toml", "g\n"}}},
      {7,
       {{"layers/web.toml", kLayerEdited},
        {"mine.toml", "1\n2\n3\nfour\n"},
        {"theirs.toml", "T\n"},
        {"added/n.toml", "new\n"}}},
  };
  const SpecTree edited = {{"layers/web.toml", kLayerLoose},
                           {"mine.toml", "one\n2\n3\n4\n"},
                           {"theirs.toml", "t\n"},
                           {"gone/g.toml", "g\n"},
                           {"local.toml", "l\n"}};
  auto start = [&](Fixture& f) {
    f.working_copy("/w", "{\n  \"revision\": 4\n}\n", revisions.at(4), edited);
    serve(f, 7, revisions);
  };
  const std::string unfinished = "a rebase to r7 is unfinished: `quillctl rebase` finishes it";
  auto rebase = [](Fixture& f) { return f.run(kRebaseCommand, {"rebase"}); };
  const SpecTree rebased = {{"layers/web.toml", kLayerEdited},
                            {"mine.toml", "one\n2\n3\nfour\n"},
                            {"theirs.toml", "T\n"},
                            {"added/n.toml", "new\n"},
                            {"local.toml", "l\n"}};
  const Uninterrupted whole = run_whole(start, rebase);
  ASSERT_GT(whole.changes, 10u);

  for (std::size_t n = 0; n < whole.changes; ++n) {
    Fixture f;
    start(f);
    f.files.crash_after = n;
    const CutOff cut = cut_off(f, rebase(f));
    const std::string& error = cut.error;
    // Cut off at its last change, the file cache it writes once done (which
    // no failure stops), the run ends as a whole one.
    if (error.empty() && cut.warning.empty() && n + 1 == whole.changes) continue;
    EXPECT_NE((error + cut.warning).find("simulated crash"), std::string::npos) << n;
    f.files.crash_after.reset();
    const std::optional<std::int64_t> revision = consistent_revision(f, revisions);
    EXPECT_TRUE(revision == 4 || revision == 7) << "killed after " << n << " changes: r" << revision.value_or(0);

    // Working files written under the old base: said by the failure and by
    // status, and nothing is submitted.
    const bool written = working_copy::read_working_tree(f.files, "/w") != edited;
    if (revision == 4 && written) {
      EXPECT_TRUE(error.ends_with("\n" + unfinished)) << n << ": " << error;
      EXPECT_EQ(f.run(kStatusCommand, {"status"}).status, 0) << n;
      EXPECT_EQ(f.err(), unfinished + "\n") << n;
      EXPECT_EQ(f.run(kChangesetCommand, {"changeset", "submit", "-m", "T"}).error, unfinished) << n;
      EXPECT_TRUE(f.requests().size() == 2 && f.requests().back().ends_with("/archive")) << n;
    } else if (revision == 7) {
      EXPECT_EQ(f.run(kStatusCommand, {"status"}).status, 0) << n;
      EXPECT_EQ(f.err(), "") << n;
    }

    f.t.out->text.clear();
    const Outcome again = rebase(f);
    EXPECT_EQ(again.error, "") << n;
    EXPECT_EQ(again.status, 0) << n;
    EXPECT_EQ(f.out().find("conflict"), std::string::npos) << n << ": " << f.out();
    EXPECT_EQ(consistent_revision(f, revisions), 7) << n;
    EXPECT_EQ(working_copy::read_working_tree(f.files, "/w"), rebased) << n;
    // Nothing is left of the interruption but, at most, the directory that
    // a file deleted on the server had emptied (and the file cache that
    // status wrote): the temporary file of a working file whose write was
    // cut off is gone too.
    std::vector<std::string> listing = f.files.listing();
    std::erase_if(listing, [&](const std::string& line) {
      return line.find("/.quillmesh/file-cache") != std::string::npos ||
             (line.starts_with("d ") && f.files.list_directory(line.substr(2)).empty());
    });
    EXPECT_EQ(listing, whole.listing) << n;
  }
}

// The latest revision may be lower than the base (a server set back): the
// rebase goes down, and one killed after any change is finished by the next
// as one that goes up is.
TEST(InterruptedRebase, ARebaseDownKilledAfterAnyChangeIsFinishedByTheNext) {
  const std::map<std::int64_t, SpecTree> revisions = {
      {4, {{"a.toml", "a4\n"}, {"b/b.toml", "b4\n"}}},
      {7, {{"a.toml", "a7\n"}, {"c.toml", "c7\n"}}},
  };
  auto start = [&](Fixture& f) {
    f.working_copy("/w", "{\n  \"revision\": 7\n}\n", revisions.at(7), revisions.at(7));
    serve(f, 4, revisions);
  };
  auto rebase = [](Fixture& f) { return f.run(kRebaseCommand, {"rebase"}); };
  const Uninterrupted whole = run_whole(start, rebase);
  for (std::size_t n = 0; n < whole.changes; ++n) {
    Fixture f;
    start(f);
    f.files.crash_after = n;
    cut_off(f, rebase(f));
    f.files.crash_after.reset();
    const Outcome again = rebase(f);
    EXPECT_EQ(again.error, "") << n;
    EXPECT_EQ(consistent_revision(f, revisions), 4) << n;
    EXPECT_EQ(working_copy::read_working_tree(f.files, "/w"), revisions.at(4)) << n;
  }
}

TEST(InterruptedPull, AFreshPullKilledAfterAnyChangeIsFinishedByTheNext) {
  const std::map<std::int64_t, SpecTree> revisions = {
      {12, {{"layers/web.toml", kLayer}, {"routes/r.toml", "r\n"}, {"deep/x/y.toml", "y\n"}}},
      {13, {{"layers/web.toml", kLayerEdited}, {"new.toml", "n\n"}}},
  };
  auto start = [&](Fixture& f) {
    f.files.add_file("/w/README.md", "mine");
    f.files.add_file("/w/.git/config", "mine");
    serve(f, 12, revisions);
  };
  auto pull = [](std::int64_t revision) {
    return [revision](Fixture& f) {
      return f.run(kSpecCommand, {"spec", "pull", "--revision", std::to_string(revision)});
    };
  };
  const Uninterrupted whole = run_whole(start, pull(12));
  ASSERT_GT(whole.changes, 10u);

  for (std::int64_t again : {12, 13}) {
    const Uninterrupted expected = run_whole(start, pull(again));
    for (std::size_t n = 0; n < whole.changes; ++n) {
      Fixture f;
      start(f);
      f.files.crash_after = n;
      const CutOff cut = cut_off(f, pull(12)(f));
      const std::string& error = cut.error;
      // Cut off at its last change, the file cache it writes once done (which
      // no failure stops), the run ends as a whole one.
      if (error.empty() && cut.warning.empty() && n + 1 == whole.changes) continue;
      EXPECT_TRUE(!cut.warning.empty() || error.ends_with("simulated crash") ||
                  error.ends_with("simulated crash\na pull to r12 is unfinished: `quillctl spec pull` finishes it"))
          << n << ": " << error;
      f.files.crash_after.reset();
      const std::optional<std::int64_t> revision = consistent_revision(f, revisions);
      EXPECT_TRUE(!revision || revision == 12) << "killed after " << n << " changes: r" << *revision;

      EXPECT_EQ(pull(again)(f).error, "") << "r" << again << " after " << n;
      EXPECT_EQ(listing_but_cache(f), expected.listing) << "r" << again << " after " << n;
      EXPECT_EQ(working_copy::read_working_tree(f.files, "/w"), revisions.at(again)) << n;
      EXPECT_EQ(consistent_revision(f, revisions), again) << n;
    }
  }
}

TEST(InterruptedPull, ACleanWorkingCopyKilledAfterAnyChangeIsFinishedByTheNext) {
  const std::map<std::int64_t, SpecTree> revisions = {
      {4, {{"layers/web.toml", kLayer}, {"gone/deep/b.toml", "b\n"}, {"same.toml", "s\n"}}},
      {5, {{"layers/web.toml", kLayerEdited}, {"same.toml", "s\n"}, {"five/only.toml", "5\n"}}},
      {6, {{"layers/web.toml", kLayer}, {"six.toml", "6\n"}}},
  };
  auto start = [&](Fixture& f) {
    f.working_copy("/w", "{\n  \"revision\": 4\n}\n", revisions.at(4), revisions.at(4));
    f.files.add_file("/w/README.md", "mine");
    serve(f, 5, revisions);
  };
  auto pull = [](std::int64_t revision) {
    return [revision](Fixture& f) {
      return f.run(kSpecCommand, {"spec", "pull", "--revision", std::to_string(revision)});
    };
  };
  const Uninterrupted whole = run_whole(start, pull(5));
  for (std::int64_t again : {5, 6}) {
    const Uninterrupted expected = run_whole(start, pull(again));
    for (std::size_t n = 0; n < whole.changes; ++n) {
      Fixture f;
      start(f);
      f.files.crash_after = n;
      const CutOff cut = cut_off(f, pull(5)(f));
      const std::string& error = cut.error;
      // Cut off at its last change, the file cache it writes once done (which
      // no failure stops), the run ends as a whole one.
      if (error.empty() && cut.warning.empty() && n + 1 == whole.changes) continue;
      EXPECT_NE((error + cut.warning).find("simulated crash"), std::string::npos) << n;
      f.files.crash_after.reset();
      const std::optional<std::int64_t> revision = consistent_revision(f, revisions);
      EXPECT_TRUE(revision == 4 || revision == 5) << "killed after " << n << " changes: r" << revision.value_or(0);

      EXPECT_EQ(pull(again)(f).error, "") << "r" << again << " after " << n;
      EXPECT_EQ(listing_but_cache(f), expected.listing) << "r" << again << " after " << n;
      EXPECT_EQ(consistent_revision(f, revisions), again) << n;
    }
  }
}

TEST(InterruptedPull, TheUsersOwnFilesStillRefuse) {
  // An interrupted pull of r12 had staged a.toml and written it.
  auto start = [](Fixture& f) {
    f.files.add_file("/w/.quillmesh/base.r12/a.toml", "a\n");
    f.files.add_file("/w/.quillmesh/base.r12/b.toml", "b\n");
    f.files.add_file("/w/a.toml", "a\n");
  };
  struct Case {
    const char* name;
    const char* path;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"a file of the user's beside", "c.toml", "mine\n"},
      {"a staged file the user changed", "a.toml", "mine\n"},
      {"a staged file not yet written, written by the user", "b.toml", "mine\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    start(f);
    f.files.add_file(std::string("/w/") + c.path, c.text);
    EXPECT_EQ(workcopy_testing::usage_error(f.run(kSpecCommand, {"spec", "pull", "--revision", "12"})),
              "/w/. already contains spec files")
        << c.name;
    EXPECT_TRUE(f.requests().empty()) << c.name;
  }

  // Over a working copy: a local change beside the files an interrupted
  // pull of r5 wrote still counts.
  Fixture changed;
  changed.working_copy("/w", R"({"revision": 4})", {{"a.toml", "4\n"}, {"b.toml", "4\n"}},
                       {{"a.toml", "5\n"}, {"b.toml", "mine\n"}});
  changed.files.add_file("/w/.quillmesh/base.r5/a.toml", "5\n");
  changed.files.add_file("/w/.quillmesh/base.r5/b.toml", "5\n");
  EXPECT_EQ(workcopy_testing::usage_error(changed.run(kSpecCommand, {"spec", "pull", "--revision", "5"})),
            "the working copy has 1 changed file(s); submit them, or use `quillctl rebase`");
}

}  // namespace
}  // namespace qm::commands
