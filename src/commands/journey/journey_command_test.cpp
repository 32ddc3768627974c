/*
 * Unit tests for the journey command. Each test runs the command through testing::run_words
 * against a TestContext whose FakeTransport serves canned replies by method and path and records
 * every request. They check exit statuses derived from run replies, request bodies and
 * percent-encoded paths, the filtering of listed runs, and evidence downloads into a
 * MemoryFileSystem rooted at /w. In JSON mode (ctx.json) the printed text is parsed back and
 * compared with the reply.
 */
#include "commands/journey/journey_command.h"

#include <gtest/gtest.h>

#include "commands/testing/command_runs.h"
#include "commands/testing/test_context.h"
#include "core/error.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::FakeTransport;
using testing::TestContext;

using testing::error_of;

// Runs `quillctl journey WORDS...` against `ctx`.
int run_journey(CommandContext& ctx, std::vector<std::string> words) {
  // The command table is entered at its top word, so "journey" goes in front of the subcommand
  // words the tests pass.
  words.insert(words.begin(), "journey");
  return testing::run_words(kJourneyCommand, words, ctx);
}

// Status 0 needs every item to have the text "passed" as its result, and an empty list also gives
// 0. A missing or non-text result, a missing items member, or items that is not a list each give
// 3.
TEST(JourneyRun, ExitStatusFollowsEveryRunnersResult) {
  struct Case {
    const char* name;
    Json reply;
    int status;
  };
  const Case cases[] = {
      {"all passed", Json{{"items", {{{"result", "passed"}}, {{"result", "passed"}}}}}, 0},
      {"no runners", Json{{"items", Json::array()}}, 0},
      {"one failed", Json{{"items", {{{"result", "passed"}}, {{"result", "failed"}}}}}, 3},
      {"one without a result", Json{{"items", {{{"result", "passed"}}, Json::object()}}}, 3},
      {"a result that is no text", Json{{"items", {{{"result", 1}}}}}, 3},
      {"no items", Json::object(), 3},
      {"items not a list", Json{{"items", {{"result", "passed"}}}}, 3},
  };
  // Each case runs in both output modes with a fresh transport, so a reply registered for one case
  // never serves another.
  for (bool json : {false, true}) {
    for (const Case& c : cases) {
      auto transport = std::make_shared<FakeTransport>();
      transport->reply_json(HttpMethod::Post, "/api/v1/journeys/login/runs", 200, c.reply);
      TestContext t(transport);
      t.ctx.json = json;
      EXPECT_EQ(run_journey(t.ctx, {"run", "login"}), c.status) << c.name;
      if (json) {
        EXPECT_EQ(core::parse_json_or_throw(t.out->text), c.reply) << c.name;
      }
    }
  }
}

// A name with a space and a slash is percent-encoded as one path segment (%20, %2F), so the slash
// does not split the path.
TEST(JourneyRun, TheBodyAndThePathOfTheName) {
  auto transport = std::make_shared<FakeTransport>();
  transport->reply_json(
      HttpMethod::Post, "/api/v1/journeys/shop%20check%2Fout/runs", 200,
      Json{{"items",
            {{{"runner", {{"name", "web-1"}}}, {"result", "passed"}, {"run_id", "r-1"}, {"duration_ms", 812}}}}});
  TestContext t(transport);
  // With --runner the body names it, and without it the body is an empty JSON object. Both runs
  // print the same table, with "-" for the missing message.
  EXPECT_EQ(run_journey(t.ctx, {"run", "shop check/out", "--runner", "web-1"}), 0);
  EXPECT_EQ(run_journey(t.ctx, {"run", "shop check/out"}), 0);
  EXPECT_EQ(*transport->requests()[0].body, R"({"runner":"web-1"})");
  EXPECT_EQ(*transport->requests()[1].body, "{}");
  EXPECT_EQ(t.out->text,
            "RUNNER  RESULT  MS   RUN  MESSAGE\n"
            "web-1   passed  812  r-1  -\n"
            "RUNNER  RESULT  MS   RUN  MESSAGE\n"
            "web-1   passed  812  r-1  -\n");
  // A name of ".." is refused before any request is sent, so the transport still holds only the
  // two POSTs.
  EXPECT_EQ(error_of([&] { run_journey(t.ctx, {"show", ".."}); }), "\"..\" cannot be used as a name or id");
  EXPECT_EQ(transport->requests().size(), 2u);
}

// The filter keeps runs whose result is not exactly "passed", so a run with no result and one with
// "PASSED" both stay. With --all, every run is printed as received.
TEST(JourneyRuns, PassedRunsAreDroppedUnlessAll) {
  const Json runs = {{"items",
                      {{{"id", "r-1"}, {"result", "passed"}},
                       {{"id", "r-2"}, {"result", "failed"}},
                       {{"id", "r-3"}},
                       {{"id", "r-4"}, {"result", "PASSED"}}}},
                     {"next_cursor", nullptr}};
  auto transport = std::make_shared<FakeTransport>();
  // Listing asks for up to 1000 runs, and a null next_cursor ends paging after this one request.
  transport->reply_json(HttpMethod::Get, "/api/v1/journeys/login/runs?limit=1000", 200, runs);
  TestContext t(transport);
  t.ctx.json = true;
  EXPECT_EQ(run_journey(t.ctx, {"runs", "login"}), 0);
  Json printed = core::parse_json_or_throw(t.out->text);
  EXPECT_EQ(printed["items"],
            (Json{{{"id", "r-2"}, {"result", "failed"}}, {{"id", "r-3"}}, {{"id", "r-4"}, {"result", "PASSED"}}}));
  t.out->text.clear();
  EXPECT_EQ(run_journey(t.ctx, {"runs", "login", "--all"}), 0);
  EXPECT_EQ(core::parse_json_or_throw(t.out->text)["items"], runs["items"]);
}

// Routes file writes to an in-memory file system and sets the working directory, so --evidence
// paths resolve under /w.
class JourneyRunShow : public ::testing::Test {
 protected:
  JourneyRunShow() {
    t.ctx.system.files = &files;
    t.ctx.working_dir = "/w";
  }
  MemoryFileSystem files;
  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  TestContext t{transport};
};

// Evidence is fetched and written in the order the run lists it, not by idx. Names are
// idx-kind.extension: a missing kind gives "evidence", a slash in kind becomes "_" while ".."
// stays, and image/gif gives bin.
TEST_F(JourneyRunShow, EvidenceIsDownloadedInOrderUnderItsNames) {
  Json run = {{"id", "r-9"},
              {"result", "failed"},
              {"evidence",
               {{{"idx", 2}, {"media_type", "text/plain"}},
                {{"idx", 0}, {"kind", "../shot"}, {"media_type", "image/png"}},
                {{"idx", 1}, {"kind", "snapshot"}, {"media_type", "image/gif"}}}}};
  transport->reply_json(HttpMethod::Get, "/api/v1/journey-runs/r-9", 200, run);
  transport->reply(HttpMethod::Get, "/api/v1/journey-runs/r-9/evidence/2", 200, "plain");
  // The body holds a NUL byte, so its length is given to keep all five bytes. The file written
  // must match them exactly.
  transport->reply(HttpMethod::Get, "/api/v1/journey-runs/r-9/evidence/0", 200, std::string("\x89PNG\0", 5));
  transport->reply(HttpMethod::Get, "/api/v1/journey-runs/r-9/evidence/1", 200, "GIF89a");
  // A file already at the target name is replaced by the download.
  files.add_file("/w/ev/0-.._shot.png", "old");
  EXPECT_EQ(run_journey(t.ctx, {"run-show", "r-9", "--evidence", "ev"}), 0);
  EXPECT_EQ(files.contents("/w/ev/2-evidence.txt"), "plain");
  EXPECT_EQ(files.contents("/w/ev/0-.._shot.png"), std::string("\x89PNG\0", 5));
  EXPECT_EQ(files.contents("/w/ev/1-snapshot.bin"), "GIF89a");
  EXPECT_TRUE(
      t.out->text.ends_with("wrote /w/ev/2-evidence.txt\n"
                            "wrote /w/ev/0-.._shot.png\n"
                            "wrote /w/ev/1-snapshot.bin\n"))
      << t.out->text;
  EXPECT_EQ(
      transport->request_lines(),
      (std::vector<std::string>{"GET /api/v1/journey-runs/r-9", "GET /api/v1/journey-runs/r-9/evidence/2",
                                "GET /api/v1/journey-runs/r-9/evidence/0", "GET /api/v1/journey-runs/r-9/evidence/1"}));
}

// When the second download fails with 404, the error joins the status with the reply's title. The
// first file stays on disk with mode 0644, and nothing is printed, not even a wrote line for it.
TEST_F(JourneyRunShow, AFailedDownloadKeepsWhatWasWritten) {
  transport->reply_json(HttpMethod::Get, "/api/v1/journey-runs/r-9", 200,
                        Json{{"evidence", {{{"idx", 0}, {"kind", "a"}}, {{"idx", 1}, {"kind", "b"}}}}});
  transport->reply(HttpMethod::Get, "/api/v1/journey-runs/r-9/evidence/0", 200, "A");
  transport->reply_json(HttpMethod::Get, "/api/v1/journey-runs/r-9/evidence/1", 404, Json{{"title", "gone"}});
  EXPECT_EQ(error_of([&] { run_journey(t.ctx, {"run-show", "r-9", "--evidence", "ev"}); }), "404 gone");
  EXPECT_EQ(files.listing(), (std::vector<std::string>{"d /w", "d /w/ev", "f /w/ev/0-a.bin 0644"}));
  EXPECT_EQ(t.out->text, "");
}

// JSON mode prints the run as received. Adding --evidence adds an evidence_files list, empty when
// the run lists no evidence, and still creates the directory and its missing parents.
TEST_F(JourneyRunShow, JsonModeAddsTheWrittenFilesOnlyWithEvidence) {
  transport->reply_json(HttpMethod::Get, "/api/v1/journey-runs/r-1", 200, Json{{"id", "r-1"}});
  t.ctx.json = true;
  EXPECT_EQ(run_journey(t.ctx, {"run-show", "r-1"}), 0);
  EXPECT_EQ(run_journey(t.ctx, {"run-show", "r-1", "--evidence", "new/dir"}), 0);
  EXPECT_EQ(t.out->text, "{\n  \"id\": \"r-1\"\n}\n{\n  \"evidence_files\": [],\n  \"id\": \"r-1\"\n}\n");
  EXPECT_EQ(files.listing(), (std::vector<std::string>{"d /w", "d /w/new", "d /w/new/dir"}));

  // With --evidence, a reply that is not a JSON object is refused with an error instead of being
  // printed.
  transport->reply_json(HttpMethod::Get, "/api/v1/journey-runs/r-2", 200, Json("a text"));
  EXPECT_EQ(error_of([&] {
              run_journey(t.ctx, {"run-show", "r-2", "--evidence", "ev"});
            }),
            "the server's reply is not a JSON object");
}

}  // namespace
}  // namespace qm::commands
