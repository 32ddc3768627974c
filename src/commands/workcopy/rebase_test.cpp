/*
 * Tests the three-way rebase of spec trees, and the `rebase` command from start to end. The table
 * tests give `rebase_tree` one path's base, working and incoming states, then check the updates
 * and conflicts it returns. The command tests build a working copy in a `Fixture` from a base
 * record, a base tree and working files. They queue canned server replies for the latest revision,
 * the change set and the archive, then run `rebase`. They check the printed output, the exit
 * status, the files written, the base record and the requests sent, in order.
 */
#include "commands/workcopy/rebase_command.h"

#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "working_copy/spec_tree.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using testing::error_of;
using testing::run_words;
using workcopy_testing::archive_of;
using workcopy_testing::Fixture;
using workcopy_testing::kLayer;
using workcopy_testing::kLayerEdited;
using workcopy_testing::kLayerLoose;
using working_copy::Overlay;
using working_copy::SpecTree;

using Text = std::optional<std::string>;

// One row of the presence table: the file's text in the base, working and incoming trees, where
// `nullopt` means the file is absent from that tree.
struct Presence {
  const char* name;
  Text base, working, incoming;
  std::optional<Text> update;  // nothing: no update; else the new working state
  // When true, the path must be the only entry in `conflicts`; when false, `conflicts` must be
  // empty.
  bool conflict;
};

TEST(RebaseTree, ThePresenceTable) {
  const std::string p = "layers/web.toml";
  const Text none;
  // In every conflict text the working side comes first, then "=======", then the incoming side,
  // closed by the label r7 from the revision passed below. A deleted side shows as "# (deleted)".
  // The working text "w" without a newline still ends with a newline inside the markers, and an
  // empty working file shows as an empty line.
  const std::vector<Presence> cases = {
      {"unchanged here: take theirs", "b\n", "b\n", "n\n", Text("n\n"), false},
      {"unchanged here in layout only: take theirs", kLayer, kLayerLoose, kLayerEdited, Text(kLayerEdited), false},
      {"unchanged everywhere but the layout: the base text", kLayer, kLayerLoose, kLayer, Text(kLayer), false},
      {"unchanged everywhere", "b\n", "b\n", "b\n", std::nullopt, false},
      {"changed here only: stay", "b\n", "w\n", "b\n", std::nullopt, false},
      {"the same change on both sides: stay", "b\n", "w\n", "w\n", std::nullopt, false},
      {"changes apart: merged", "1\n2\n3\n", "one\n2\n3\n", "1\n2\nthree\n", Text("one\n2\nthree\n"), false},
      {"changes that touch: conflict", "1\n2\n", "one\n2\n", "1\ntwo\n",
       Text("<<<<<<< working copy\none\n2\n=======\n1\ntwo\n>>>>>>> r7\n"), true},
      {"unchanged here, deleted there: delete", "b\n", "b\n", none, Text(), false},
      {"changed here, deleted there: block", "b\n", "w", none,
       Text("<<<<<<< working copy\nw\n=======\n# (deleted)\n>>>>>>> r7\n"), true},
      {"deleted here, unchanged there: stay deleted", "b\n", none, "b\n", std::nullopt, false},
      {"deleted here, changed there: block", "b\n", none, "n\n",
       Text("<<<<<<< working copy\n# (deleted)\n=======\nn\n>>>>>>> r7\n"), true},
      {"deleted on both sides", "b\n", none, none, std::nullopt, false},
      {"added on both sides alike", none, "a\n", "a\n", std::nullopt, false},
      {"added on both sides differently", none, "x\ny\n", "x\nz\n",
       Text("<<<<<<< working copy\nx\ny\n=======\nx\nz\n>>>>>>> r7\n"), true},
      {"added empty here: theirs", none, "", "t\n", Text("t\n"), false},
      {"added empty there: stay", none, "w\n", "", std::nullopt, false},
      {"added here only: stay", none, "w\n", none, std::nullopt, false},
      {"added there only: create", none, none, "n\n", Text("n\n"), false},
      {"an empty file against a deletion", "b\n", "", none,
       Text("<<<<<<< working copy\n\n=======\n# (deleted)\n>>>>>>> r7\n"), true},
  };
  // Each case builds fresh trees that hold only `p`, so no row can affect another.
  for (const Presence& c : cases) {
    SpecTree base, working, incoming;
    if (c.base) base[p] = *c.base;
    if (c.working) working[p] = *c.working;
    if (c.incoming) incoming[p] = *c.incoming;
    // Revision 7 becomes the ">>>>>>> r7" label in the expected conflict texts.
    RebaseOutcome outcome = rebase_tree(base, working, incoming, 7);
    // `Text()` inside the optional means the file is removed: updates must then hold exactly `{p,
    // nullopt}`.
    if (c.update) {
      EXPECT_EQ(outcome.updates, (Overlay{{p, *c.update}})) << c.name;
    } else {
      EXPECT_TRUE(outcome.updates.empty()) << c.name;
    }
    EXPECT_EQ(outcome.conflicts, c.conflict ? std::vector<std::string>{p} : std::vector<std::string>{}) << c.name;
  }
}

// The inputs list b.toml before a.toml, but both outputs come back sorted by path. a (x→y against
// x→z) and b (1→2 against 1→3) both conflict, and their marker texts also appear in the updates.
// c.toml exists only in the incoming tree, so it is created without a conflict.
TEST(RebaseTree, PathsInOrderOnceEach) {
  RebaseOutcome outcome = rebase_tree({{"b.toml", "1\n"}, {"a.toml", "x\n"}}, {{"b.toml", "2\n"}, {"a.toml", "y\n"}},
                                      {{"b.toml", "3\n"}, {"a.toml", "z\n"}, {"c.toml", "c\n"}}, 2);
  EXPECT_EQ(outcome.conflicts, (std::vector<std::string>{"a.toml", "b.toml"}));
  std::vector<std::string> updated;
  for (const auto& [path, text] : outcome.updates) updated.push_back(path);
  EXPECT_EQ(updated, (std::vector<std::string>{"a.toml", "b.toml", "c.toml"}));
}

constexpr const char* kLatestPath = "/api/v1/spec/revisions/latest";

// The base is already at revision 7, so only the latest revision is asked for and no archive is
// fetched. The command exits 0, and the base record keeps revision 7 alone.
TEST(Rebase, AlreadyAtTheLatestRevision) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 7})", {}, {{"a.toml", "a"}});
  f.transport->reply_json(HttpMethod::Get, kLatestPath, 200, core::Json{{"revision", 7}});
  EXPECT_EQ(run_words(kRebaseCommand, {"rebase"}, f.t.ctx), 0);
  EXPECT_EQ(f.out(), "already at the latest revision r7\n");
  EXPECT_EQ(f.files.contents("/w/.quillmesh/base.json"), "{\n  \"revision\": 7\n}\n");
  EXPECT_EQ(f.requests(), std::vector<std::string>{"GET /api/v1/spec/revisions/latest"});

  // A merged change set is forgotten; JSON mode.
  Fixture merged;
  // The server reports change set c1 as merged, so the rebase drops it from the base record. JSON
  // mode still prints empty "changed" and "conflicts" lists.
  merged.working_copy("/w", R"({"revision": 7, "change_set": {"id": "c1", "number": 3}})", {}, {});
  merged.transport->reply_json(HttpMethod::Get, kLatestPath, 200, core::Json{{"revision", 7}});
  merged.transport->reply(HttpMethod::Get, "/api/v1/change-sets/c1", 200, R"({"state": "merged"})");
  merged.t.ctx.json = true;
  EXPECT_EQ(run_words(kRebaseCommand, {"rebase"}, merged.t.ctx), 0);
  EXPECT_EQ(merged.out(), "{\n  \"changed\": [],\n  \"conflicts\": [],\n  \"revision\": 7\n}\n");
  EXPECT_EQ(merged.files.contents("/w/.quillmesh/base.json"), "{\n  \"revision\": 7\n}\n");
}

TEST(Rebase, MovesToTheLatestRevision) {
  Fixture f;
  f.working_copy(
      "/w", R"({"revision": 4, "change_set": {"id": "c1", "number": 3, "state": "open"}})",
      {{"layers/web.toml", kLayer}, {"mine.toml", "1\n2\n3\n"}, {"theirs.toml", "t\n"}, {"gone.toml", "g\n"}},
      {{"layers/web.toml", kLayerLoose},
       {"mine.toml", "one\n2\n3\n"},
       {"theirs.toml", "t\n"},
       {"gone.toml", "g\n"},
       {"local.toml", "l\n"}});
  f.transport->reply_json(HttpMethod::Get, kLatestPath, 200, core::Json{{"revision", 7}});
  // A 404 for the change set keeps it in the base record, as the later check shows.
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/c1", 404, "{}");
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7/archive", 200,
                     archive_of({{"layers/web.toml", kLayerEdited},
                                 {"mine.toml", "1\n2\nthree\n"},
                                 {"theirs.toml", "T\n"},
                                 {"added.toml", "new\n"}}));
  EXPECT_EQ(run_words(kRebaseCommand, {"rebase"}, f.t.ctx), 0);
  EXPECT_EQ(f.out(), "rebased:       r4 \u2192 r7\nfiles updated: 5\n");
  EXPECT_EQ(f.files.contents("/w/layers/web.toml"), kLayerEdited);
  EXPECT_EQ(f.files.contents("/w/mine.toml"), "one\n2\nthree\n");
  EXPECT_EQ(f.files.contents("/w/theirs.toml"), "T\n");
  EXPECT_EQ(f.files.contents("/w/added.toml"), "new\n");
  EXPECT_EQ(f.files.contents("/w/local.toml"), "l\n");
  EXPECT_FALSE(f.files.contents("/w/gone.toml"));
  EXPECT_EQ(working_copy::read_base_tree(f.files, *working_copy::find_working_copy(f.files, "/w")),
            (SpecTree{{"layers/web.toml", kLayerEdited},
                      {"mine.toml", "1\n2\nthree\n"},
                      {"theirs.toml", "T\n"},
                      {"added.toml", "new\n"}}));
  // The change set the server no longer knows stays recorded.
  EXPECT_EQ(f.files.contents("/w/.quillmesh/base.json"),
            "{\n  \"revision\": 7,\n  \"change_set\": {\n    \"id\": \"c1\",\n    \"number\": 3,\n"
            "    \"state\": \"open\"\n  }\n}\n");
  // The change set is looked up before the archive is downloaded.
  EXPECT_EQ(f.requests(), (std::vector<std::string>{"GET /api/v1/spec/revisions/latest", "GET /api/v1/change-sets/c1",
                                                    "GET /api/v1/spec/revisions/7/archive"}));
}

TEST(Rebase, ReadsEveryFileWhateverTheFileCacheHolds) {
  // A working file taken from the cache for unchanged would be replaced by
  // the server's text; read, it is merged with it.
  Fixture f;
  f.working_copy("/w", R"({"revision": 4})", {{"a.toml", "a\n"}}, {{"a.toml", "a\n"}});
  // The working file now holds "b\n" without the cache knowing it. Base "a\n", working "b\n" and
  // incoming "n\n" must therefore conflict, which ends with status 3.
  f.edit_behind_the_cache("/w", "a.toml", "b\n");
  f.transport->reply_json(HttpMethod::Get, kLatestPath, 200, core::Json{{"revision", 7}});
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7/archive", 200, archive_of({{"a.toml", "n\n"}}));
  EXPECT_EQ(run_words(kRebaseCommand, {"rebase"}, f.t.ctx), 3);
  EXPECT_EQ(f.files.contents("/w/a.toml"), "<<<<<<< working copy\nb\n=======\nn\n>>>>>>> r7\n");
}

// With a conflict, the base still moves from 4 to 5 and the status is 3. b.toml was unchanged and
// r5 lacks it, so it is listed as changed (removed) but not as a conflict.
TEST(Rebase, ConflictsEndWithStatusThree) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 4})", {{"a.toml", "1\n"}, {"b.toml", "b\n"}},
                 {{"a.toml", "mine\n"}, {"b.toml", "b\n"}});
  f.transport->reply_json(HttpMethod::Get, kLatestPath, 200, core::Json{{"revision", 5}});
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/5/archive", 200, archive_of({{"a.toml", "theirs\n"}}));
  f.t.ctx.json = true;
  EXPECT_EQ(run_words(kRebaseCommand, {"rebase"}, f.t.ctx), 3);
  EXPECT_EQ(f.out(),
            "{\n  \"changed\": [\n    \"a.toml\",\n    \"b.toml\"\n  ],\n  \"conflicts\": [\n"
            "    \"a.toml\"\n  ],\n  \"from\": 4,\n  \"revision\": 5\n}\n");
  EXPECT_EQ(f.files.contents("/w/a.toml"), "<<<<<<< working copy\nmine\n=======\ntheirs\n>>>>>>> r5\n");
  EXPECT_EQ(f.files.contents("/w/.quillmesh/base.json"), "{\n  \"revision\": 5\n}\n");

  // In text mode, one "conflict:" line per path follows the summary lines.
  Fixture text;
  text.working_copy("/w", R"({"revision": 4})", {{"a.toml", "1\n"}}, {{"a.toml", "mine\n"}});
  text.transport->reply_json(HttpMethod::Get, kLatestPath, 200, core::Json{{"revision", 5}});
  text.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/5/archive", 200, archive_of({{"a.toml", "2\n"}}));
  EXPECT_EQ(run_words(kRebaseCommand, {"rebase"}, text.t.ctx), 3);
  EXPECT_EQ(text.out(), "rebased:       r4 \u2192 r5\nfiles updated: 1\nconflict: a.toml\n");
}

TEST(Rebase, NothingIsWrittenBeforeTheArchiveIsUnpacked) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 4, "change_set": {"id": "c1", "number": 3}})", {{"a.toml", "1\n"}},
                 {{"a.toml", "1\n"}});
  f.transport->reply_json(HttpMethod::Get, kLatestPath, 200, core::Json{{"revision", 5}});
  f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/c1", 200, R"({"state": "closed"})");
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/5/archive", 200,
                     archive_of({{"a.toml", "2\n"}, {"../b.toml", "x"}}));
  EXPECT_EQ(error_of([&] { run_words(kRebaseCommand, {"rebase"}, f.t.ctx); }),
            "archive contains an invalid path ../b.toml");
  EXPECT_EQ(f.files.contents("/w/a.toml"), "1\n");
  EXPECT_EQ(f.files.contents("/w/.quillmesh/base.json"), R"({"revision": 4, "change_set": {"id": "c1", "number": 3}})");
}

}  // namespace
}  // namespace qm::commands
