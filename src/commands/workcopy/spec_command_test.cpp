#include "commands/workcopy/spec_command.h"

#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "working_copy/spec_tree.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using testing::error_of;
using testing::Outcome;
using testing::run_words;
using workcopy_testing::archive_of;
using workcopy_testing::Fixture;
using workcopy_testing::kLayer;
using workcopy_testing::kLayerEdited;
using workcopy_testing::kLayerLoose;
using workcopy_testing::usage_error;
using working_copy::SpecTree;

constexpr const char* kLatest = "/api/v1/spec/revisions/latest";

void serve_revision(Fixture& f, int revision, const SpecTree& tree) {
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/" + std::to_string(revision) + "/archive", 200,
                     archive_of(tree));
}

// `spec pull ARGS...`.
Outcome pull(Fixture& f, std::vector<std::string> args = {}) {
  args.insert(args.begin(), {"spec", "pull"});
  return f.run(kSpecCommand, args);
}

TEST(SpecPull, IntoAnEmptyOrMissingDirectory) {
  for (const char* dir : {"/w", "/w/new/deep"}) {
    Fixture f;
    f.transport->reply_json(HttpMethod::Get, kLatest, 200, core::Json{{"revision", 12}});
    serve_revision(f, 12, {{"layers/web.toml", kLayer}, {"routes/r.toml", "r"}});
    EXPECT_EQ(pull(f, {dir}).status, 0);
    EXPECT_EQ(f.out(), std::string("r12: 2 files in ") + dir + "\n");
    EXPECT_EQ(f.files.contents(std::string(dir) + "/layers/web.toml"), kLayer);
    EXPECT_EQ(f.files.contents(std::string(dir) + "/.quillmesh/base/routes/r.toml"), "r");
    EXPECT_EQ(f.files.contents(std::string(dir) + "/.quillmesh/base.json"), "{\n  \"revision\": 12\n}\n");
    EXPECT_EQ(f.requests(),
              (std::vector<std::string>{"GET /api/v1/spec/revisions/latest", "GET /api/v1/spec/revisions/12/archive"}));
  }
}

TEST(SpecPull, TheDirectoryAsGivenAndJsonOutput) {
  Fixture f("/home/ada");
  serve_revision(f, 3, {{"a.toml", "a"}});
  f.t.ctx.json = true;
  EXPECT_EQ(pull(f, {"./out/../spec", "--revision", "3"}).status, 0);
  EXPECT_EQ(f.out(), "{\n  \"dir\": \"/home/ada/./out/../spec\",\n  \"files\": 1,\n  \"revision\": 3\n}\n");
  EXPECT_EQ(f.files.contents("/home/ada/spec/a.toml"), "a");
  EXPECT_EQ(f.requests(), std::vector<std::string>{"GET /api/v1/spec/revisions/3/archive"});
}

TEST(SpecPull, OtherFilesMayStayButSpecFilesRefuse) {
  Fixture f;
  f.files.add_file("/w/README.md", "hello");
  f.files.add_file("/w/.git/config", "x");
  f.files.add_file("/w/" + std::string(1100, 'x') + ".toml", "a path too long to be a spec file");
  serve_revision(f, 1, {{"a.toml", "a"}});
  EXPECT_EQ(pull(f, {"--revision", "1"}).status, 0);
  EXPECT_EQ(f.files.contents("/w/README.md"), "hello");

  Fixture g;
  g.files.add_file("/w/layers/web.toml", kLayer);
  EXPECT_EQ(usage_error(pull(g, {"--revision", "1"})), "/w/. already contains spec files");
  EXPECT_TRUE(g.requests().empty());
}

TEST(SpecPull, RefusesInsideOrOverLocalChanges) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 4})", {{"layers/a.toml", kLayer}, {"b.toml", "b"}},
                 {{"layers/a.toml", kLayerEdited}, {"c.toml", "new"}, {"sub/x.txt", "other"}});
  EXPECT_EQ(usage_error(pull(f)), "the working copy has 3 changed file(s); submit them, or use `quillctl rebase`");
  EXPECT_EQ(usage_error(pull(f, {"sub"})), "/w/sub is inside the working copy /w");
  f.t.ctx.working_dir = "/w/sub";
  EXPECT_EQ(usage_error(pull(f, {"."})), "/w/sub/. is inside the working copy /w");
  EXPECT_TRUE(f.requests().empty());
}

TEST(SpecPull, ACleanWorkingCopyMovesToTheRevision) {
  Fixture f;
  // A layout-only edit is no change.
  f.working_copy("/w", R"({"revision": 4})", {{"layers/a.toml", kLayer}, {"gone/deep/b.toml", "b"}},
                 {{"layers/a.toml", kLayerLoose}, {"gone/deep/b.toml", "b"}, {"README.md", "keep"}});
  f.files.add_file("/w/gone/notes.txt", "keeps gone/ alive");
  serve_revision(f, 5, {{"layers/a.toml", kLayerEdited}, {"new.toml", "n"}});
  f.transport->reply_json(HttpMethod::Get, kLatest, 200, core::Json{{"revision", 5}});
  EXPECT_EQ(pull(f).status, 0);
  EXPECT_EQ(f.files.contents("/w/layers/a.toml"), kLayerEdited);
  EXPECT_EQ(f.files.contents("/w/new.toml"), "n");
  EXPECT_FALSE(f.files.contents("/w/gone/deep/b.toml"));
  EXPECT_EQ(f.files.stat("/w/gone/deep", false).type, platform::FileType::Missing);
  EXPECT_EQ(f.files.contents("/w/gone/notes.txt"), "keeps gone/ alive");
  EXPECT_EQ(working_copy::read_base_tree(f.files, *working_copy::find_working_copy(f.files, "/w")),
            (SpecTree{{"layers/a.toml", kLayerEdited}, {"new.toml", "n"}}));
  EXPECT_EQ(f.out(), "r5: 2 files in /w/.\n");
}

TEST(SpecPull, TheChangeSetReferenceSurvivesOnlyARepullOfAnOpenChangeSet) {
  const std::string recorded = R"({"revision": 4, "change_set": {"id": "cs 1", "number": 9, "state": "validated"}})";
  const std::string kept =
      "{\n  \"revision\": 4,\n  \"change_set\": {\n    \"id\": \"cs 1\",\n    \"number\": 9,\n"
      "    \"state\": \"validated\"\n  }\n}\n";
  const std::string dropped = "{\n  \"revision\": 4\n}\n";
  struct Case {
    const char* name;
    int status;
    std::string reply;
    std::string base_json;
  };
  const std::vector<Case> cases = {
      {"open", 200, R"({"state": "open"})", kept},        {"state not a string", 200, R"({"state": 3})", kept},
      {"merged", 200, R"({"state": "merged"})", dropped}, {"closed", 200, R"({"state": "closed"})", dropped},
      {"unknown to the server", 404, "{}", dropped},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.working_copy("/w", recorded, {{"a.toml", "a"}}, {{"a.toml", "a"}});
    f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs%201", c.status, c.reply);
    serve_revision(f, 4, {{"a.toml", "a"}});
    EXPECT_EQ(pull(f, {"--revision", "4"}).status, 0) << c.name;
    EXPECT_EQ(f.files.contents("/w/.quillmesh/base.json"), c.base_json) << c.name;
  }

  // Another revision drops it without asking.
  Fixture other;
  other.working_copy("/w", recorded, {{"a.toml", "a"}}, {{"a.toml", "a"}});
  serve_revision(other, 5, {{"a.toml", "a"}});
  EXPECT_EQ(pull(other, {"--revision", "5"}).status, 0);
  EXPECT_EQ(other.files.contents("/w/.quillmesh/base.json"), "{\n  \"revision\": 5\n}\n");
  EXPECT_EQ(other.requests(), std::vector<std::string>{"GET /api/v1/spec/revisions/5/archive"});

  // Any other failure of the lookup fails the pull before anything is written.
  Fixture failing;
  failing.working_copy("/w", recorded, {{"a.toml", "a"}}, {{"a.toml", "a"}});
  failing.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs%201", 403, R"({"title": "Forbidden"})");
  serve_revision(failing, 4, {{"a.toml", "changed"}});
  EXPECT_EQ(pull(failing, {"--revision", "4"}).error, "403 Forbidden");
  EXPECT_EQ(failing.files.contents("/w/a.toml"), "a");
  EXPECT_EQ(failing.files.contents("/w/.quillmesh/base.json"), recorded);
}

TEST(SpecPull, ABadArchiveWritesNothing) {
  Fixture f;
  serve_revision(f, 2, {{"a.toml", "a"}, {"z/../b.toml", "b"}});
  EXPECT_EQ(pull(f, {"out", "--revision", "2"}).error, "archive contains an invalid path z/../b.toml");
  EXPECT_EQ(f.files.listing(), std::vector<std::string>{"d /w"});
}

TEST(SpecPull, AnEmptyRevisionEmptiesTheWorkingCopy) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 1})", {{"a/b.toml", "b"}}, {{"a/b.toml", "b"}});
  serve_revision(f, 2, {});
  EXPECT_EQ(pull(f, {"--revision", "2"}).status, 0);
  EXPECT_EQ(f.out(), "r2: 0 files in /w/.\n");
  EXPECT_EQ(f.files.listing(),
            (std::vector<std::string>{"d /w", "d /w/.quillmesh", "d /w/.quillmesh/base",
                                      "f /w/.quillmesh/base.json 0644", "f /w/.quillmesh/file-cache 0644",
                                      "f /w/.quillmesh/files.lock 0600", "f /w/.quillmesh/lock 0600"}));
}

TEST(SpecPull, AFileInThePlaceOfTheDirectory) {
  Fixture f;
  f.files.add_file("/w/out", "a file");
  serve_revision(f, 2, {{"a.toml", "a"}});
  EXPECT_EQ(pull(f, {"out", "--revision", "2"}).error, "File exists (os error 17)");
}

TEST(SpecRules, TheBodyUnchanged) {
  Fixture f;
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/rules", 200, "groups:\n- name: x");
  EXPECT_EQ(run_words(kSpecCommand, {"spec", "rules"}, f.t.ctx), 0);
  EXPECT_EQ(f.out(), "groups:\n- name: x");

  Fixture crlf;
  crlf.transport->reply(HttpMethod::Get, "/api/v1/spec/rules", 200, "groups:\r\n- name: x\r\n");
  EXPECT_EQ(run_words(kSpecCommand, {"spec", "rules"}, crlf.t.ctx), 0);
  EXPECT_EQ(crlf.out(), "groups:\r\n- name: x\r\n");

  Fixture bad;
  bad.transport->reply(HttpMethod::Get, "/api/v1/spec/rules", 200, "ok\xff");
  EXPECT_EQ(error_of([&] {
              run_words(kSpecCommand, {"spec", "rules"}, bad.t.ctx);
            }),
            "the reply is not valid UTF-8: invalid bytes at index 2");
  EXPECT_EQ(bad.out(), "");
}

}  // namespace
}  // namespace qm::commands
