/*
 * Tests `journey try` and the loading of Journey files against an in-memory file system and the
 * scripted transport of TestContext. Each test adds the files it needs under the working directory
 * /w and queues the server's reply. It then checks the exit status, stdout, the requests sent and
 * any written files. The JSON-mode halves build a second TestContext on the same transport, so
 * both runs are recorded in one request list.
 */
#include "commands/journey/journey_try.h"

#include <gtest/gtest.h>

#include "commands/journey/journey_file.h"
#include "commands/journey/journey_testing.h"
#include "commands/testing/command_runs.h"
#include "commands/testing/test_context.h"
#include "core/error.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::kDesktopJourney;
using testing::kLayer;
using testing::kLoginJourney;
using testing::TestContext;

using testing::error_of;

class JourneyTry : public ::testing::Test {
 protected:
  // Points the context at the fixture's own file system, so every path a test types resolves under
  // /w unless a case changes it.
  JourneyTry() {
    t.ctx.system.files = &files;
    t.ctx.working_dir = "/w";
    files.add_directory("/w");
  }
  void in_working_copy(const std::string& root) {
    // A .quillmesh/base.json file makes a directory the root of a working copy, and that root
    // decides the spec path.
    files.add_file(root + "/.quillmesh/base.json", R"({"revision": 4})");
  }
  // Parses the body of the request at this index, the first one by default.
  Json sent_body(std::size_t index = 0) const {
    return core::parse_json_or_throw(*t.transport->requests().at(index).body);
  }

  MemoryFileSystem files;
  TestContext t;
};

TEST_F(JourneyTry, TheSpecPathFollowsTheWorkingCopy) {
  struct Case {
    const char* name;
    std::string working_copy;  // "" for none
    std::string current;
    std::string file;  // written at this absolute path
    std::string typed;
    std::string spec_path;
  };
  // Inside a working copy the spec path is the file's path relative to its root, however it was
  // typed. Outside one, or with none, it is "journeys/" plus the file name, whatever that name is.
  const Case cases[] = {
      {"from the root", "/w", "/w", "/w/journeys/login.toml", "journeys/login.toml", "journeys/login.toml"},
      {"from a subdirectory", "/w", "/w/journeys", "/w/journeys/login.toml", "login.toml", "journeys/login.toml"},
      {"with dot-dot", "/w", "/w/layers", "/w/journeys/login.toml", "../journeys/login.toml", "journeys/login.toml"},
      {"absolute inside", "/w", "/w/layers", "/w/journeys/deep/login.toml", "/w/journeys/deep/login.toml",
       "journeys/deep/login.toml"},
      {"outside the working copy", "/w", "/w", "/tmp/other/login.toml", "/tmp/other/login.toml", "journeys/login.toml"},
      {"no working copy", "", "/x", "/x/drafts/login.toml", "drafts/login.toml", "journeys/login.toml"},
      {"any name outside", "", "/x", "/x/layer.toml", "layer.toml", "journeys/layer.toml"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh file system, so the files and working-copy markers of earlier cases
    // cannot change its result.
    MemoryFileSystem fresh;
    t.ctx.system.files = &fresh;
    if (!c.working_copy.empty()) fresh.add_file(c.working_copy + "/.quillmesh/base.json", R"({"revision": 4})");
    fresh.add_directory(c.current);
    fresh.add_file(c.file, kLoginJourney);
    t.ctx.working_dir = c.current;
    LoadedJourney loaded = load_journey_file(t.ctx, c.typed);
    EXPECT_EQ(loaded.spec_path, c.spec_path) << c.name;
    EXPECT_EQ(loaded.text, kLoginJourney) << c.name;
    ASSERT_TRUE(loaded.journey.browser) << c.name;
    EXPECT_EQ(loaded.journey.browser->start_url, "https://shop.example.com/login");
  }
}

TEST_F(JourneyTry, FilesThatDoNotLoadAsAJourneySendNothing) {
  in_working_copy("/w");
  files.add_file("/w/layers/base.toml", kLayer);
  files.add_file("/tmp/layer.toml", kLayer);
  // bad.toml lacks most Journey fields, and latin1.toml holds a byte that is not valid UTF-8.
  files.add_file("/w/bad.toml", "kind = \"Journey\"\n");
  files.add_file("/w/latin1.toml", "name = \"caf\xe9\"\n");
  struct Case {
    const char* name;
    std::string typed;
    std::string message;
  };
  const Case cases[] = {
      {"a Layer", "layers/base.toml", "layers/base.toml is a Layer, not a Journey"},
      {"a Layer outside the working copy", "/tmp/layer.toml", "/tmp/layer.toml: a Layer must live under layers/"},
      {"missing", "nope.toml", "/w/nope.toml: No such file or directory (os error 2)"},
      {"not UTF-8", "latin1.toml", "/w/latin1.toml: stream did not contain valid UTF-8"},
      {"a directory", ".", "/w/.: Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of([&] {
                run_journey_try(journey::Try{c.typed, std::nullopt, std::nullopt}, t.ctx);
              }),
              c.message)
        << c.name;
  }
  // The parser's message for bad.toml is checked only by its prefix, the path as typed.
  std::string bad = error_of([&] { run_journey_try(journey::Try{"bad.toml", std::nullopt, std::nullopt}, t.ctx); });
  EXPECT_TRUE(bad.starts_with("bad.toml: ")) << bad;
  // None of these failures reached the server.
  EXPECT_TRUE(t.transport->requests().empty());
}

TEST_F(JourneyTry, AFailedTryPrintsItsStepsAndEndsWithThree) {
  files.add_file("/w/login.toml", kLoginJourney);
  Json reply = {{"journey", "login"},
                {"result", "failed"},
                {"duration_ms", 2100},
                {"runner", {{"name", "lab-1"}}},
                {"steps",
                 {{{"result", "passed"}, {"name", "open"}, {"line", 1}},
                  {{"result", "failed"}, {"name", "sign in"}, {"line", 7}, {"error", "no button"}}}},
                {"message", "step 2 failed"}};
  t.transport->reply_json(HttpMethod::Post, "/api/v1/tools/journeys/try", 200, reply);
  // --runner "lab-1" goes into the body; the header's runner comes from the reply's runner name.
  EXPECT_EQ(run_journey_try(journey::Try{"login.toml", std::nullopt, "lab-1"}, t.ctx), 3);
  EXPECT_EQ(t.out->text,
            "login: failed in 2100 ms on lab-1\n"
            "  01 passed open (line 1)\n"
            "  02 failed sign in (line 7): no button\n"
            "step 2 failed\n");
  EXPECT_EQ(t.transport->request_lines(), std::vector<std::string>{"POST /api/v1/tools/journeys/try"});
  EXPECT_EQ(
      *t.transport->requests()[0].body,
      core::to_compact_json(Json{{"content", kLoginJourney}, {"path", "journeys/login.toml"}, {"runner", "lab-1"}}));

  // This run shares the first one's transport, so its body is the second recorded request. Without
  // --runner, that body has no "runner" member.
  TestContext json_mode(t.transport);
  json_mode.ctx.system.files = &files;
  json_mode.ctx.working_dir = "/w";
  json_mode.ctx.json = true;
  EXPECT_EQ(run_journey_try(journey::Try{"login.toml", std::nullopt, std::nullopt}, json_mode.ctx), 3);
  Json printed = core::parse_json_or_throw(json_mode.out->text);
  // The reply had no evidence, so JSON mode shows "evidence" as null. With no --out, "files" is an
  // empty array.
  EXPECT_EQ(printed["evidence"], nullptr);
  EXPECT_EQ(printed["files"], Json::array());
  EXPECT_EQ(printed["steps"], reply["steps"]);
  EXPECT_EQ(sent_body(1), (Json{{"content", kLoginJourney}, {"path", "journeys/login.toml"}}));
}

TEST_F(JourneyTry, OutWritesTheEvidenceBeforePrinting) {
  files.add_file("/w/login.toml", kLoginJourney);
  Json reply = {{"journey", "login"},
                {"result", "passed"},
                {"evidence",
                 {{{"part", "steps/step-01.json"}, {"data", "e30="}, {"text", "{}"}, {"step", 1}},
                  {{"part", "shot.png"}, {"data", "iVBO"}}}}};
  t.transport->reply_json(HttpMethod::Post, "/api/v1/tools/journeys/try", 200, reply);
  // --out "out" resolves against /w, and result.json is written first. Each evidence part keeps
  // only its file name, so "steps/step-01.json" lands directly in /w/out.
  EXPECT_EQ(run_journey_try(journey::Try{"login.toml", "out", std::nullopt}, t.ctx), 0);
  EXPECT_EQ(t.out->text,
            "login: passed in 0 ms on -\n"
            "wrote /w/out/result.json\n"
            "wrote /w/out/step-01.json\n"
            "wrote /w/out/step-01.txt\n"
            "wrote /w/out/shot.png\n");
  EXPECT_EQ(files.contents("/w/out/step-01.json"), "{}");

  TestContext json_mode(t.transport);
  json_mode.ctx.system.files = &files;
  json_mode.ctx.working_dir = "/w";
  json_mode.ctx.json = true;
  // An absolute --out is used as given. The printed evidence keeps "part" and "step" but loses
  // "data" and "text".
  EXPECT_EQ(run_journey_try(journey::Try{"login.toml", "/abs", std::nullopt}, json_mode.ctx), 0);
  Json printed = core::parse_json_or_throw(json_mode.out->text);
  EXPECT_EQ(printed["evidence"], (Json{{{"part", "steps/step-01.json"}, {"step", 1}}, {{"part", "shot.png"}}}));
  EXPECT_EQ(printed["files"], (Json{"/abs/result.json", "/abs/step-01.json", "/abs/step-01.txt", "/abs/shot.png"}));
}

TEST_F(JourneyTry, EvidenceThatCannotBeWrittenShowsNothing) {
  files.add_file("/w/login.toml", kLoginJourney);
  t.transport->reply_json(HttpMethod::Post, "/api/v1/tools/journeys/try", 200,
                          Json{{"result", "passed"}, {"evidence", {{{"part", "a.png"}, {"data", "not base64"}}}}});
  EXPECT_EQ(error_of([&] {
              run_journey_try(journey::Try{"login.toml", "out", std::nullopt}, t.ctx);
            }),
            "evidence a.png: invalid base64: length 10 is not a multiple of 4");
  // The base64 error comes from writing the evidence, which runs before printing, so nothing
  // reaches stdout.
  EXPECT_EQ(t.out->text, "");
}

TEST_F(JourneyTry, AReplyThatIsNoObject) {
  files.add_file("/w/login.toml", kLoginJourney);
  t.transport->reply_json(HttpMethod::Post, "/api/v1/tools/journeys/try", 200, Json::array());
  EXPECT_EQ(run_journey_try(journey::Try{"login.toml", std::nullopt, std::nullopt}, t.ctx), 3);
  // Table mode renders an array reply with placeholders and exits with 3. JSON mode, which needs
  // an object to trim, fails.
  EXPECT_EQ(t.out->text, "-: - in 0 ms on -\n");
  t.ctx.json = true;
  EXPECT_EQ(error_of([&] {
              run_journey_try(journey::Try{"login.toml", std::nullopt, std::nullopt}, t.ctx);
            }),
            "the server's reply is not a JSON object");
}

// The desktop form of a Journey loads through the same function and fills journey.desktop.
TEST_F(JourneyTry, ADesktopJourneyLoadsToo) {
  files.add_file("/w/erp.toml", kDesktopJourney);
  LoadedJourney loaded = load_journey_file(t.ctx, "erp.toml");
  ASSERT_TRUE(loaded.journey.desktop);
  EXPECT_EQ(loaded.journey.desktop->app, "erp.exe");
}

}  // namespace
}  // namespace qm::commands
