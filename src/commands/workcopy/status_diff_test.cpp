// `status` and `diff` over in-memory working copies: golden outputs.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/workcopy/diff_report.h"
#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"

namespace qm::commands {
namespace {

using testing::error_of;
using testing::run_words;
using workcopy_testing::Fixture;
using workcopy_testing::kLayer;
using workcopy_testing::kLayerEdited;
using workcopy_testing::kLayerLoose;
using working_copy::SpecTree;

// ctx.json is reset on every call because the fixture's context persists. f.out() returns all
// output collected so far, not just this run's, which is why some tests cut it with substr or
// compare slices.
std::string status_of(Fixture& f, bool json = false) {
  f.t.ctx.json = json;
  EXPECT_EQ(run_words(kStatusCommand, {"status"}, f.t.ctx), 0);
  return f.out();
}

// The command word goes first because run_words parses the whole command line.
std::string diff_of(Fixture& f, std::vector<std::string> args = {}, bool json = false) {
  f.t.ctx.json = json;
  args.insert(args.begin(), "diff");
  EXPECT_EQ(run_words(kDiffCommand, args, f.t.ctx), 0);
  return f.out();
}

TEST(Status, AnUnchangedWorkingCopy) {
  Fixture f;
  // The base holds kLayer and the working file kLayerLoose, which differ only in layout; both
  // load, so status reports no change.
  f.working_copy("/w", R"({"revision": 12})", {{"layers/web.toml", kLayer}}, {{"layers/web.toml", kLayerLoose}});
  EXPECT_EQ(status_of(f), "base r12\nno changes\n");
  Fixture j;
  j.working_copy("/w", R"({"revision": 12})", {}, {});
  EXPECT_EQ(status_of(j, true),
            "{\n  \"base_revision\": 12,\n  \"change_set\": null,\n  \"files\": [],\n  \"root\": \"/w\"\n}\n");
  // Status must work without sending any request to the server.
  EXPECT_TRUE(f.requests().empty());
}

TEST(Status, TheBaseLineAndOneLinePerChange) {
  Fixture f;
  // gone.toml exists only in the base (D), and new.toml is added empty. An empty file does not
  // load, so it gets one finding like "kind = ".
  f.working_copy("/w", R"({"revision": 12, "change_set": {"id": "x", "number": 4, "state": "validated"}})",
                 {{"layers/web.toml", kLayer}, {"gone.toml", "g"}, {"routes/r.toml", "r"}},
                 {{"layers/web.toml", "kind = "}, {"routes/r.toml", "r2"}, {"new.toml", ""}});
  // The lines come in path order regardless of change kind: gone, layers, new, routes.
  EXPECT_EQ(status_of(f),
            "base r12, change set CS-4 (validated when last submitted)\n"
            "D gone.toml\n"
            "M layers/web.toml  (1 syntax error(s))\n"
            "A new.toml  (1 syntax error(s))\n"
            "M routes/r.toml  (1 syntax error(s))\n");

  Fixture no_state;
  // The root and the working directory both end in a slash; the copy is still found, and a change
  // set without a state prints no parenthesis.
  no_state.working_copy("/w/", R"({"revision": 3, "change_set": {"id": "x", "number": 4}})", {}, {});
  no_state.t.ctx.working_dir = "/w/";
  EXPECT_EQ(status_of(no_state), "base r3, change set CS-4\nno changes\n");
  Fixture json;
  json.working_copy("/w", R"({"revision": 3, "change_set": {"id": "x", "number": 4}})", {{"a.toml", "a"}},
                    {{"b.toml", "b"}});
  // The change set JSON carries only what the record holds, so there is no state key here.
  EXPECT_EQ(status_of(json, true),
            "{\n  \"base_revision\": 3,\n  \"change_set\": {\n    \"id\": \"x\",\n    \"number\": 4\n  },\n"
            "  \"files\": [\n    {\n      \"change\": \"deleted\",\n      \"path\": \"a.toml\"\n    },\n"
            "    {\n      \"change\": \"added\",\n      \"path\": \"b.toml\"\n    }\n  ],\n  \"root\": \"/w\"\n}\n");
}

TEST(Status, TheCountOfFindingsOfEachBrokenFile) {
  const std::string layer = kLayer;
  // Replaces the first `times` occurrences. `at` moves past the inserted text so it is not scanned
  // again, e.g. lone-cr turns the first two "\n" into "\r".
  auto replaced = [&](const std::string& from, const std::string& to, int times = 1) {
    std::string text = layer;
    for (std::size_t at = 0; times-- > 0 && (at = text.find(from, at)) != std::string::npos; at += to.size()) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  // Joins copies with `between`, e.g. repeated("a", 3, ".") gives "a.a.a".
  auto repeated = [](const std::string& part, int times, const std::string& between = "") {
    std::string text;
    for (int i = 0; i < times; ++i) text += (i ? between : "") + part;
    return text;
  };
  // A layer that parses but fails content checks: the cases expect 2 findings under layers/ and 3
  // under bundles/.
  const std::string bad_rules =
      "apiVersion = \"v1alpha1\"\nkind = \"Layer\"\n[metadata]\nname = \"Web\"\nowner = \"\"\n"
      "[spec]\nprecedence = 1\nagentKind = \"telegraf\"\nselector = {}\n";
  struct Case {
    std::string path;
    std::string text;
    int findings;  // 0: the file loads, no note
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"layers/syntax.toml", "kind = \n", 1},
      {"layers/unterminated.toml", "apiVersion = \"v1alpha1\n", 1},
      {"layers/bare-key.toml", "bad key! = 1\n", 1},
      {"layers/duplicate-key.toml", layer + "precedence = 11\n", 1},
      {"layers/table-twice.toml", layer + "[spec]\n", 1},
      {"layers/keys-129-deep.toml", repeated("a", 129, ".") + " = 1\n", 1},
      {"layers/keys-40-deep.toml", repeated("a", 40, ".") + " = 1\n", 1},
      {"layers/arrays-200-deep.toml", "a = " + repeated("[", 200) + repeated("]", 200) + "\n", 1},
      {"layers/tables-40-deep.toml", layer + "x = " + repeated("{ a = ", 40) + "1" + repeated(" }", 40) + "\n", 1},
      {"layers/byte-order-mark.toml", "\xef\xbb\xbf" + layer, 0},
      {"layers/nul.toml", replaced("\"web\"", std::string("\"w\0b\"", 5)), 1},
      {"layers/surrogate.toml", replaced("\"web\"", "\"\\uD800\""), 1},
      {"layers/control.toml", replaced("\"web\"", "\"w\x01" "b\""), 1},
      {"layers/lone-cr.toml", replaced("\n", "\r", 2), 1},
      {"layers/empty.toml", "", 1},
      {"layers/no-metadata.toml", "apiVersion = \"v1alpha1\"\nkind = \"Layer\"\n", 1},
      {"layers/unknown-kind.toml", replaced("\"Layer\"", "\"Nothing\""), 1},
      {"layers/wrong-type.toml", replaced("precedence = 10", "precedence = \"ten\""), 1},
      {"layers/unknown-field.toml", layer + "bogus = 1\n", 1},
      {"layers/unknown-version.toml", replaced("v1alpha1", "v9"), 1},
      {"layers/name-and-owner.toml", bad_rules, 2},
      {"layers/references.toml", bad_rules + "bundles = [\"Bad Name\"]\nroutes = [\"Also Bad\"]\n", 2},
      {"bundles/misplaced.toml", bad_rules, 3},
      {"layers/over-1-mib.toml", layer + "# " + std::string(1024 * 1024, 'x') + "\n", 1},
      {"layers/fine.toml", layer, 0},
  };
  // clang-format on
  // Each file added, then each one modified (the base holds the layer
  // where each one is): the files that load are then unchanged.
  for (const bool modified : {false, true}) {
    // In the first pass every case is an added file; in the second each path exists in the base
    // with the plain layer.
    SCOPED_TRACE(modified ? "modified" : "added");
    SpecTree base, working;
    for (const Case& c : cases) {
      working.emplace(c.path, c.text);
      // Files that load match the base layer in canonical form in this pass, so the zero-finding
      // cases (fine, byte-order-mark) drop out as unchanged.
      if (modified) base.emplace(c.path, layer);
    }
    Fixture f;
    f.working_copy("/w", R"({"revision": 3})", base, working);
    const std::string out = status_of(f);
    // Counting starts at 1 for the base line.
    std::size_t lines = 1;
    for (const Case& c : cases) {
      if (modified && c.findings == 0) continue;
      const std::string note = c.findings ? "  (" + std::to_string(c.findings) + " syntax error(s))" : "";
      // Matching between a leading and a trailing newline stops one path from matching as the tail
      // of another, or with a different note.
      EXPECT_NE(out.find((modified ? "\nM " : "\nA ") + c.path + note + "\n"), std::string::npos) << c.path;
      ++lines;
    }
    // The newline count proves there are no extra lines: 25 cases give 26 lines when added, and 23
    // + 1 = 24 when modified.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::ptrdiff_t(lines));
  }
}

TEST(StatusAndDiff, TheSameFromTheFileCache) {
  // Every kind of change; the runs after the first find the unchanged
  // files in the cache.
  Fixture f;
  // The files are written with the fake clock at 1 s and the commands run with it at 2 s.
  f.files.now_ns = 1'000'000'000;
  f.working_copy("/w", R"({"revision": 2})",
                 {{"a.toml", "a\n"}, {"gone.toml", "g\n"}, {"layers/web.toml", kLayer}, {"same.toml", "s\n"}},
                 {{"a.toml", "b\n"}, {"new.toml", "kind = "}, {"layers/web.toml", kLayerLoose}, {"same.toml", "s\n"}});
  f.files.now_ns = 2'000'000'000;
  std::vector<std::string> outputs;
  // Three rounds of the same five commands; the first round fills the cache and the later ones
  // read from it.
  for (int run = 0; run < 3; ++run) {
    // Output accumulates, so each round's slice starts at the size recorded before it.
    const std::size_t before = f.out().size();
    status_of(f);
    status_of(f, true);
    diff_of(f);
    diff_of(f, {"--stat"});
    diff_of(f, {}, true);
    outputs.push_back(f.out().substr(before));
  }
  // The file cache must exist on disk after the runs.
  EXPECT_EQ(f.files.stat("/w/.quillmesh/file-cache", false).type, platform::FileType::Regular);
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
  // The text up to the first '{' is the plain status of round one: a.toml ("b\n") fails to load,
  // and layers/web.toml is unchanged in canonical form.
  EXPECT_EQ(outputs[0].substr(0, outputs[0].find('{')),
            "base r2\nM a.toml  (1 syntax error(s))\nD gone.toml\nA new.toml  (1 syntax error(s))\n");
}

TEST(Status, OutsideAWorkingCopy) {
  Fixture f;
  // No working copy is set up, so both commands fail with the same message.
  EXPECT_EQ(error_of([&] { status_of(f); }), "not in a working copy (run `quillctl spec pull` first)");
  EXPECT_EQ(error_of([&] { diff_of(f); }), "not in a working copy (run `quillctl spec pull` first)");
}

// broken.toml loses its final newline, gone.toml is deleted, new.toml is added, and empty.toml is
// added empty.
TEST(Diff, UnifiedDiffsOfEachChange) {
  Fixture f;
  f.working_copy(
      "/w", R"({"revision": 1})", {{"gone.toml", "a\nb\n"}, {"broken.toml", "line\n"}, {"layers/web.toml", kLayer}},
      {{"broken.toml", "line"}, {"layers/web.toml", kLayerEdited}, {"new.toml", "x\ny\n"}, {"empty.toml", ""}});
  // empty.toml is absent from the output: its diff is empty, and broken.toml's hunk ends with the
  // missing-newline marker.
  EXPECT_EQ(diff_of(f),
            "--- a/broken.toml\n+++ b/broken.toml\n@@ -1 +1 @@\n-line\n+line\n\\ No newline at end of file\n"
            "--- a/gone.toml\n+++ b/gone.toml\n@@ -1,2 +0,0 @@\n-a\n-b\n"
            "--- a/layers/web.toml\n+++ b/layers/web.toml\n@@ -3,7 +3,7 @@\n \n [metadata]\n name = \"web\"\n"
            "-owner = \"web-team\"\n+owner = \"platform\"\n \n [spec]\n precedence = 10\n"
            "--- a/new.toml\n+++ b/new.toml\n@@ -0,0 +1,2 @@\n+x\n+y\n");
}

TEST(Diff, ComparesTheCanonicalFormOfFilesThatLoad) {
  // The working file differs in layout and in one value; only the value shows.
  std::string edited_loose = kLayerLoose;
  // "web-team" is 8 characters, so only that value changes.
  edited_loose.replace(edited_loose.find("web-team"), 8, "platform");
  Fixture f;
  f.working_copy("/w", R"({"revision": 1})", {{"layers/web.toml", kLayer}}, {{"layers/web.toml", edited_loose}});
  // The edited file loads, so there is no findings note.
  EXPECT_EQ(status_of(f), "base r1\nM layers/web.toml\n");
  // The earlier status output is still in f.out(), so its length is skipped.
  EXPECT_EQ(diff_of(f).substr(std::string("base r1\nM layers/web.toml\n").size()),
            "--- a/layers/web.toml\n+++ b/layers/web.toml\n@@ -3,7 +3,7 @@\n \n [metadata]\n name = \"web\"\n"
            "-owner = \"web-team\"\n+owner = \"platform\"\n \n [spec]\n precedence = 10\n");
}

TEST(Diff, PathsNarrowTheDiff) {
  // Each case gets a new fixture because output accumulates.
  auto fixture = [] {
    auto f = std::make_unique<Fixture>();
    f->working_copy("/w", R"({"revision": 1})", {},
                    {{"layers/a.toml", "a\n"}, {"layersx.toml", "x\n"}, {"routes/r.toml", "r\n"}});
    return f;
  };
  const std::string a = "--- a/layers/a.toml\n+++ b/layers/a.toml\n@@ -0,0 +1 @@\n+a\n";
  const std::string x = "--- a/layersx.toml\n+++ b/layersx.toml\n@@ -0,0 +1 @@\n+x\n";
  const std::string r = "--- a/routes/r.toml\n+++ b/routes/r.toml\n@@ -0,0 +1 @@\n+r\n";
  struct Case {
    std::string current;
    std::vector<std::string> paths;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"/w", {"layers"}, a},
      {"/w", {"layers/"}, a},
      {"/w", {"layers/a.toml", "layers"}, a},
      {"/w", {"."}, a + x + r},
      {"/w/routes", {"r.toml", "../layersx.toml"}, x + r},
  };
  // "layers" and "layers/" match only the directory, not layersx.toml. From /w/routes, relative
  // paths resolve against that directory.
  for (const Case& c : cases) {
    auto f = fixture();
    f->t.ctx.working_dir = c.current;
    EXPECT_EQ(diff_of(*f, c.paths), c.out) << c.current << " " << ::testing::PrintToString(c.paths);
  }
  auto f = fixture();
  // One path outside the root fails the whole run, even though "layers" is valid.
  EXPECT_EQ(error_of([&] { diff_of(*f, {"layers", "../x"}); }), "../x is outside the working copy /w");
  // Nothing is printed before the error.
  EXPECT_EQ(f->out(), "");
}

TEST(Diff, Stat) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 1})",
                 {{"layers/a.toml", "interval = 10\nname = \"a\"\ninterval = 10\n"},
                  {"layers/b.toml", "interval = 10\t \nkeep\n"},
                  {"layers/d.toml", "one\ntwo\n"},
                  {"once.toml", "p\n"}},
                 {{"layers/a.toml", "interval = 30\nname = \"a\"\ninterval = 30\n"},
                  {"layers/b.toml", "interval = 30\nkeep\n"},
                  {"layers/c.toml", "1\n2\n3\n4\n"},
                  {"once.toml", "q\n"},
                  {"empty.toml", ""}});
  // Each file gets +added -removed lines. a.toml and b.toml share the same replacement, grouped
  // even though b.toml's old line had trailing whitespace; once.toml's replacement is in one file
  // only, so it is not listed.
  EXPECT_EQ(diff_of(f, {"--stat"}),
            " empty.toml | +0 -0 (added)\n"
            " layers/a.toml | +2 -2\n"
            " layers/b.toml | +1 -1\n"
            " layers/c.toml | +4 -0 (added)\n"
            " layers/d.toml | +0 -2 (deleted)\n"
            " once.toml | +1 -1\n"
            " 6 file(s) changed\n"
            "repeated replacements:\n"
            " 2 files:\n"
            "   -interval = 10\n"
            "   +interval = 30\n");

  Fixture unchanged;
  unchanged.working_copy("/w", R"({"revision": 1})", {{"a.toml", "a"}}, {{"a.toml", "a"}});
  EXPECT_EQ(diff_of(unchanged, {"--stat"}), " 0 file(s) changed\n");
  // Output accumulates, so equal output means the plain diff of an unchanged copy printed nothing.
  EXPECT_EQ(diff_of(unchanged), " 0 file(s) changed\n");  // nothing more
}

TEST(Diff, JsonTakesPrecedenceOverStat) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 7})", {{"a.toml", "a\n"}}, {{"a.toml", "b\n"}, {"e.toml", ""}});
  // --json wins over --stat; an added empty file has an empty "unified" text.
  EXPECT_EQ(diff_of(f, {"--stat"}, true),
            "{\n  \"files\": [\n    {\n      \"change\": \"modified\",\n      \"path\": \"a.toml\",\n"
            "      \"unified\": \"--- a/a.toml\\n+++ b/a.toml\\n@@ -1 +1 @@\\n-a\\n+b\\n\"\n    },\n"
            "    {\n      \"change\": \"added\",\n      \"path\": \"e.toml\",\n      \"unified\": \"\"\n    }\n"
            "  ],\n  \"from\": 7\n}\n");
}

TEST(StatusAndDiff, ControlCharactersAreShownEscaped) {
  Fixture f;
  // The recorded state holds ESC, and the working file holds U+009B.
  f.working_copy("/w", R"({"revision": 1, "change_set": {"id": "x", "number": 2, "state": "ok\u001b[2J"}})",
                 {{"a.toml", "a\n"}}, {{"a.toml", "\u009b1m\n"}});
  // ESC in the recorded state is shown as \x1b in the base line.
  EXPECT_EQ(status_of(f), "base r1, change set CS-2 (ok\\x1b[2J when last submitted)\nM a.toml  (1 syntax error(s))\n");
  Fixture g;
  g.working_copy("/w", R"({"revision": 1})", {{"a.toml", "a\n"}}, {{"a.toml", "\x1b[2J\n"}});
  // File content in a diff is escaped the same way.
  EXPECT_EQ(diff_of(g), "--- a/a.toml\n+++ b/a.toml\n@@ -1 +1 @@\n-a\n+\\x1b[2J\n");
  Fixture h;
  h.working_copy("/w", R"({"revision": 1})", {{"a.toml", "a\n"}, {"b.toml", "a\n"}},
                 {{"a.toml", "\x07\n"}, {"b.toml", "\x07\n"}});
  // The lines under repeated replacements are escaped too: BEL shows as \x07.
  EXPECT_EQ(diff_of(h, {"--stat"}),
            " a.toml | +1 -1\n b.toml | +1 -1\n 2 file(s) changed\nrepeated replacements:\n"
            " 2 files:\n   -a\n   +\\x07\n");
  // Lines ended by CR LF are shown as they are, not with an escaped carriage return.
  Fixture crlf;
  crlf.working_copy("/w", R"({"revision": 1})", {{"a.toml", "a\r\nb\r\n"}}, {{"a.toml", "a\r\nc\r\n"}});
  // A CR before LF is written raw, not escaped.
  EXPECT_EQ(diff_of(crlf), "--- a/a.toml\n+++ b/a.toml\n@@ -1,2 +1,2 @@\n a\r\n-b\r\n+c\r\n");
}

TEST(RepeatedReplacementGroups, OnlyKeysFoundInTwoPathsOrMore) {
  ReplacementTable table;
  table[{{"a"}, {"b"}}] = {"x.toml", "y.toml"};
  // This key has only one path, so it forms no group.
  table[{{"a"}, {}}] = {"x.toml"};
  table[{{}, {"c"}}] = {"x.toml", "y.toml", "z.toml"};
  auto groups = repeated_replacement_groups(table);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, (ReplacementKey{{}, {"c"}}));
  // The expected order puts the three-path key before the two-path one.
  EXPECT_EQ(groups[1].first, (ReplacementKey{{"a"}, {"b"}}));
}

}  // namespace
}  // namespace qm::commands
