// `log` and `restore` against a scripted server.
#include <gtest/gtest.h>

#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using testing::error_of;
using testing::Outcome;
using testing::run_words;
using workcopy_testing::Fixture;
using workcopy_testing::kLayer;
using workcopy_testing::kLayerEdited;
using workcopy_testing::usage_error;

// The second entry has no created_at and no change, and a change_set that is not a number; each of
// these shows as "-". The first entry's fractional seconds are dropped in the CREATED column, and
// its change_set 4 shows as CS-4.
const char* kHistory =
    R"({"items": [{"revision": 12, "created_at": "2024-05-01T10:00:00.123Z", "created_by": "ada",
                   "change_set": 4, "message": "Raise", "change": "modified"},
                  {"revision": 11, "created_by": "bo", "change_set": "x", "message": "Init"}]})";

TEST(Log, TheWholeSpecOrOneFile) {
  Fixture outside("/elsewhere");
  outside.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions?limit=20", 200, kHistory);
  EXPECT_EQ(run_words(kLogCommand, {"log"}, outside.t.ctx), 0);
  EXPECT_EQ(outside.out(),
            "REVISION  CREATED               AUTHOR  CHANGE SET  MESSAGE\n"
            "r12       2024-05-01T10:00:00Z  ada     CS-4        Raise\n"
            "r11       -                     bo      -           Init\n");

  // Outside a working copy the path goes as typed.
  Fixture typed("/elsewhere");
  // The typed path is sent without being resolved: "/" is encoded as %2F and the space as "+".
  typed.transport->reply(HttpMethod::Get, "/api/v1/spec/history?path=..%2Fa+b.toml&limit=5", 200, kHistory);
  EXPECT_EQ(run_words(kLogCommand, {"log", "../a b.toml", "--limit", "5"}, typed.t.ctx), 0);
  EXPECT_EQ(typed.out(),
            "REVISION  CREATED               AUTHOR  CHANGE SET  CHANGE    MESSAGE\n"
            "r12       2024-05-01T10:00:00Z  ada     CS-4        modified  Raise\n"
            "r11       -                     bo      -           -         Init\n");

  // Inside one it is relative to the root.
  Fixture inside("/w/layers");
  // The working directory /w/layers lies inside the root /w, so "web.toml" is sent as
  // layers/web.toml.
  inside.working_copy("/w", R"({"revision": 1})", {}, {});
  inside.transport->reply(HttpMethod::Get, "/api/v1/spec/history?path=layers%2Fweb.toml&limit=20", 200, "{}");
  inside.t.ctx.json = true;
  EXPECT_EQ(run_words(kLogCommand, {"log", "web.toml"}, inside.t.ctx), 0);
  // In JSON mode the reply body is printed as it came, here "{}".
  EXPECT_EQ(inside.out(), "{}\n");

  Fixture escaping("/w");
  escaping.working_copy("/w", R"({"revision": 1})", {}, {});
  EXPECT_EQ(error_of([&] {
              run_words(kLogCommand, {"log", "../x.toml"}, escaping.t.ctx);
            }),
            "../x.toml is outside the working copy /w");
  // The path outside the copy is refused before any request is made.
  EXPECT_TRUE(escaping.requests().empty());
}

// The file request for layers/web.toml at revision 7, which several tests reuse.
constexpr const char* kFile7 = "/api/v1/spec/revisions/7/files?path=layers%2Fweb.toml";

TEST(Restore, WritesTheFileOrRemovesIt) {
  // The working directory sits below the root, so both typed paths are resolved against /w.
  Fixture f("/w/layers");
  f.working_copy("/w", R"({"revision": 9})", {{"layers/web.toml", kLayer}},
                 {{"layers/web.toml", kLayerEdited}, {"old/deep/x.toml", "x"}});
  f.transport->reply(HttpMethod::Get, kFile7, 200, kLayer);
  // This 404, followed by the 200 for the revision itself, means the file was absent at r7 and is
  // removed.
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7/files?path=old%2Fdeep%2Fx.toml", 404, "{}");
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7", 200, R"({"revision": 7})");
  EXPECT_EQ(run_words(kRestoreCommand, {"restore", "--revision", "7", "web.toml", "../old/deep/x.toml"}, f.t.ctx), 0);
  EXPECT_EQ(f.out(), "restored layers/web.toml from r7\nremoved (absent at) old/deep/x.toml from r7\n");
  EXPECT_EQ(f.files.contents("/w/layers/web.toml"), kLayer);
  // Removing old/deep/x.toml also removes the folders old/deep and old, which are left empty.
  EXPECT_EQ(f.files.stat("/w/old", false).type, platform::FileType::Missing);
  // Restoring leaves the base record's revision 9 unchanged.
  EXPECT_EQ(f.files.contents("/w/.quillmesh/base.json"), R"({"revision": 9})");
  // Only the file requests carry the accept header.
  EXPECT_EQ(f.transport->requests()[0].headers, (api::HeaderList{{"accept", "application/toml"}}));
  // The revision check comes right after the 404 and only for that path.
  EXPECT_EQ(f.requests(), (std::vector<std::string>{"GET /api/v1/spec/revisions/7/files?path=layers%2Fweb.toml",
                                                    "GET /api/v1/spec/revisions/7/files?path=old%2Fdeep%2Fx.toml",
                                                    "GET /api/v1/spec/revisions/7"}));
}

TEST(Restore, JsonItemsAfterTheLastPath) {
  // The default fixture's working directory is the root, so the typed paths stay as they are.
  Fixture f;
  f.working_copy("/w", R"({"revision": 9})", {}, {});
  f.transport->reply(HttpMethod::Get, kFile7, 200, "a");
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7/files?path=b.toml", 404, "{}");
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7", 200, "{}");
  f.t.ctx.json = true;
  EXPECT_EQ(run_words(kRestoreCommand, {"restore", "--revision=7", "layers/web.toml", "b.toml"}, f.t.ctx), 0);
  // Both items come out in one object after the last path, with their keys in alphabetical order.
  EXPECT_EQ(f.out(),
            "{\n  \"items\": [\n    {\n      \"deleted\": false,\n      \"path\": \"layers/web.toml\",\n"
            "      \"revision\": 7\n    },\n    {\n      \"deleted\": true,\n      \"path\": \"b.toml\",\n"
            "      \"revision\": 7\n    }\n  ]\n}\n");
}

TEST(Restore, Failures) {
  // Each case gets a fresh copy holding its own edited web.toml and a README.md.
  auto fixture = [] {
    auto f = std::make_unique<Fixture>();
    f->working_copy("/w", R"({"revision": 9})", {}, {{"layers/web.toml", "mine"}, {"README.md", "readme"}});
    return f;
  };
  // The command words are put in front of the paths given.
  auto restore = [](Fixture& f, std::vector<std::string> paths) {
    paths.insert(paths.begin(), {"restore", "--revision", "7"});
    return f.run(kRestoreCommand, paths);
  };

  auto missing = fixture();
  missing->transport->reply(HttpMethod::Get, kFile7, 404, "{}");
  missing->transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7", 404, "{}");
  // Both 404s together mean the revision itself does not exist, and the working file is left as it
  // was.
  EXPECT_EQ(restore(*missing, {"layers/web.toml"}).error, "revision 7 does not exist");
  EXPECT_EQ(missing->files.contents("/w/layers/web.toml"), "mine");

  auto refused = fixture();
  refused->transport->reply(HttpMethod::Get, kFile7, 403, R"({"title": "Forbidden", "code": "denied"})");
  // The error comes from the second request, sent without the accept header, which turns the
  // reply's title and code into the message.
  EXPECT_EQ(restore(*refused, {"layers/web.toml"}).error, "403 Forbidden (denied)");
  EXPECT_EQ(refused->requests(),
            (std::vector<std::string>{std::string("GET ") + kFile7, std::string("GET ") + kFile7}));
  EXPECT_EQ(refused->transport->requests()[1].headers, api::HeaderList{});

  auto binary = fixture();
  binary->transport->reply(HttpMethod::Get, kFile7, 200, "ab\xc3");
  // "\xc3" starts a two-byte sequence that is cut short at index 2, so the reply text is refused.
  EXPECT_EQ(restore(*binary, {"layers/web.toml"}).error, "the reply is not valid UTF-8: invalid bytes at index 2");
  EXPECT_EQ(binary->files.contents("/w/layers/web.toml"), "mine");

  auto outside = fixture();
  EXPECT_EQ(restore(*outside, {"../x.toml"}).error, "../x.toml is outside the working copy /w");

  // Only spec files are restored, and every path is checked before the first request.
  for (const char* path : {"README.md", ".quillmesh/base.json", ".", "layers", "layers/.x.toml"}) {
    auto f = fixture();
    EXPECT_EQ(usage_error(restore(*f, {"layers/web.toml", path})), std::string(path) + " is not a spec file path");
    EXPECT_TRUE(f->requests().empty()) << path;
    // README.md is never overwritten, even though the restore names it.
    EXPECT_EQ(f->files.contents("/w/README.md"), "readme");
  }

  Fixture nowhere;
  // A fixture with no working copy fails the command before any path is checked.
  EXPECT_EQ(restore(nowhere, {"a.toml"}).error, "not in a working copy (run `quillctl spec pull` first)");
}

TEST(Restore, OnlyAReplyThatMayBeTheFilesTextIsWritten) {
  struct Case {
    std::optional<std::string> content_type;
    std::string refused_as;  // empty: written
  };
  // Every content type is checked against a fresh copy with the same served text "theirs".
  const std::vector<Case> cases = {
      {std::nullopt, ""},
      {"application/toml", ""},
      {"Application/TOML; charset=utf-8", ""},
      {"text/plain;charset=utf-8", ""},
      {"text/x-toml", ""},
      {"application/octet-stream", ""},
      {"text/html", "text/html"},
      {" TEXT/HTML ; charset=utf-8", "text/html"},
      {"application/xhtml+xml", "application/xhtml+xml"},
      {"application/json", "application/json"},
      {"text/xml", "text/xml"},
      {"image/png", "image/png"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.working_copy("/w", R"({"revision": 9})", {}, {{"layers/web.toml", "mine"}});
    api::HeaderList headers;
    // The header is set as "Content-Type" while the code looks up "content-type", so the refused
    // cases show that the lookup ignores case.
    if (c.content_type) headers.emplace_back("Content-Type", *c.content_type);
    f.transport->reply(HttpMethod::Get, kFile7, 200, "theirs", headers);
    const Outcome outcome = f.run(kRestoreCommand, {"restore", "--revision", "7", "layers/web.toml"});
    const std::string shown = c.content_type.value_or("(none)");
    if (c.refused_as.empty()) {
      EXPECT_EQ(outcome.error, "") << shown;
      EXPECT_EQ(f.files.contents("/w/layers/web.toml"), "theirs") << shown;
    } else {
      EXPECT_EQ(outcome.error, "the server sent " + c.refused_as + " for layers/web.toml at r7, not the file's text")
          << shown;
      EXPECT_EQ(f.files.contents("/w/layers/web.toml"), "mine") << shown;
      // On a refusal nothing is printed, because the output line follows the write.
      EXPECT_EQ(f.out(), "") << shown;
    }
  }
}

TEST(Restore, ALaterFailureKeepsTheEarlierPaths) {
  Fixture f;
  f.working_copy("/w", R"({"revision": 9})", {}, {});
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7/files?path=a.toml", 200, "a");
  f.transport->reply(HttpMethod::Get, "/api/v1/spec/revisions/7/files?path=b.toml", 500, "{}");
  EXPECT_EQ(error_of([&] {
              run_words(kRestoreCommand, {"restore", "--revision", "7", "a.toml", "b.toml"}, f.t.ctx);
            }),
            "500 HTTP 500");
  EXPECT_EQ(f.files.contents("/w/a.toml"), "a");
  // The earlier path's line was printed before the failure, and no rollback takes place.
  EXPECT_EQ(f.out(), "restored a.toml from r7\n");
}

}  // namespace
}  // namespace qm::commands
