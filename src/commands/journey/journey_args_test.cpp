// The words of `quillctl journey` reach their handlers: each value shows in
// the request, the file or the output it belongs to. Wrong uses are the
// parser's errors.
#include "commands/journey/journey_args.h"

#include <gtest/gtest.h>

#include "commands/framework/arg_parser.h"
#include "commands/journey/journey_command.h"
#include "commands/journey/journey_testing.h"
#include "commands/testing/command_runs.h"
#include "core/json.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::Outcome;
using testing::TestContext;

// A reply whose result is "passed". The tests that use it check only the exit status, the request
// bodies and the request lines, not how the reply is printed.
const Json kPassed = {{"result", "passed"}};

// A context over a scripted transport, with files in memory under /w.
struct Fixture {
  // Points the context at the in-memory files and makes /w the working directory. Relative values
  // typed in a test then land under it: "ev" becomes /w/ev and "rec.json" becomes /w/rec.json. /w
  // must exist, which is why every listing starts with "d /w".
  Fixture() {
    t.ctx.system.files = &files;
    t.ctx.working_dir = "/w";
    files.add_directory("/w");
  }
  // Runs `quillctl journey WORDS...`.
  Outcome run(std::vector<std::string> words) {
    // The command record is parsed from its own name, so callers pass only the words after
    // `journey`.
    words.insert(words.begin(), "journey");
    return testing::run_outcome(kJourneyCommand, words, t);
  }
  // The scripted transport. Replies are registered per method and exact path, query included.
  testing::FakeTransport& server() { return *t.transport; }
  // The JSON body of the index-th request, counted from 0 across every run on this fixture. at()
  // throws when fewer requests were sent, and the throw fails the test.
  Json body(std::size_t index) const { return testing::body_json(t.transport->requests().at(index)); }

  MemoryFileSystem files;
  TestContext t;
};

// Parses `journey ARGS...` and returns the CliParseError the parser raised for it.
CliParseError failure(std::vector<std::string> args) {
  args.insert(args.begin(), "journey");
  return testing::parse_error(kJourneyCommand, args);
}

// The first line of a parse error.
std::string first_line(const CliParseError& error) { return error.text().substr(0, error.text().find('\n')); }

// No --status sends only limit=1000; with it, status comes before limit. The name "shop checkout"
// travels as the single segment shop%20checkout. run sends {"runner": R} only when --runner is
// given.
TEST(JourneyArgs, ListShowAndRunSendWhatWasTyped) {
  Fixture f;
  f.server().reply_json(HttpMethod::Get, "/api/v1/journeys?limit=1000", 200, Json{{"items", Json::array()}});
  f.server().reply_json(HttpMethod::Get, "/api/v1/journeys?status=failed&limit=1000", 200,
                        Json{{"items", Json::array()}});
  f.server().reply_json(HttpMethod::Get, "/api/v1/journeys/shop%20checkout", 200, Json::object());
  // An empty "items" array counts as every run passed, so both runs exit 0 rather than 3.
  f.server().reply_json(HttpMethod::Post, "/api/v1/journeys/login/runs", 200, Json{{"items", Json::array()}});
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"list"},
                                             {"list", "--status", "failed"},
                                             {"show", "shop checkout"},
                                             {"run", "login", "--runner", "web-1"},
                                             {"run", "login"}}) {
    Outcome outcome = f.run(words);
    EXPECT_EQ(outcome.status, 0) << ::testing::PrintToString(words) << ": " << outcome.error;
  }
  // The two runs hit the same path and differ only in their bodies, which the next two checks tell
  // apart.
  EXPECT_EQ(
      f.t.transport->request_lines(),
      (std::vector<std::string>{"GET /api/v1/journeys?limit=1000", "GET /api/v1/journeys?status=failed&limit=1000",
                                "GET /api/v1/journeys/shop%20checkout", "POST /api/v1/journeys/login/runs",
                                "POST /api/v1/journeys/login/runs"}));
  // Request 3 is the run with --runner web-1; request 4 is the bare run.
  EXPECT_EQ(f.body(3), (Json{{"runner", "web-1"}}));
  EXPECT_EQ(f.body(4), Json::object());
}

// JSON mode makes the output parseable. r-1 has the result "passed" and r-2 has no result at all.
// Without --all only r-2 is kept, so a run without a result counts as not passed. With --all both
// are kept.
TEST(JourneyArgs, RunsKeepThePassedOnesOnlyWithAll) {
  Fixture f;
  f.t.ctx.json = true;
  f.server().reply_json(HttpMethod::Get, "/api/v1/journeys/login/runs?limit=1000", 200,
                        Json{{"items", {{{"id", "r-1"}, {"result", "passed"}}, {{"id", "r-2"}}}}});
  Outcome failed = f.run({"runs", "login"});
  EXPECT_EQ(failed.status, 0) << failed.error;
  EXPECT_EQ(core::parse_json_or_throw(failed.out)["items"], (Json{{{"id", "r-2"}}}));
  // Clears the captured output so the second parse sees only the second command's JSON, not two
  // documents back to back.
  f.t.out->text.clear();
  Outcome all = f.run({"runs", "login", "--all"});
  EXPECT_EQ(core::parse_json_or_throw(all.out)["items"].size(), 2u);
}

// The run reply has no "evidence" member, so neither call downloads anything.
TEST(JourneyArgs, RunShowWritesTheEvidenceOnlyWhereAsked) {
  Fixture f;
  f.t.ctx.json = true;
  f.server().reply_json(HttpMethod::Get, "/api/v1/journey-runs/r-1", 200, Json{{"id", "r-1"}});
  Outcome bare = f.run({"run-show", "r-1"});
  EXPECT_EQ(bare.status, 0) << bare.error;
  EXPECT_FALSE(core::parse_json_or_throw(bare.out).contains("evidence_files"));
  // Without --evidence no directory is made, so /w is still the only entry.
  EXPECT_EQ(f.files.listing(), (std::vector<std::string>{"d /w"}));
  f.t.out->text.clear();
  Outcome evidence = f.run({"run-show", "r-1", "--evidence", "ev"});
  EXPECT_EQ(evidence.status, 0) << evidence.error;
  EXPECT_EQ(core::parse_json_or_throw(evidence.out)["evidence_files"], Json::array());
  // With --evidence ev, /w/ev is created even though the run has no evidence, and "evidence_files"
  // is an empty array.
  EXPECT_EQ(f.files.listing(), (std::vector<std::string>{"d /w", "d /w/ev"}));
  // The requests come from one shared transport, so this list also holds the GET of the bare call.
  EXPECT_EQ(evidence.requests,
            (std::vector<std::string>{"GET /api/v1/journey-runs/r-1", "GET /api/v1/journey-runs/r-1"}));
}

// try reads /w/journeys/login.toml from the relative path and sends the path exactly as typed, not
// joined to /w. It writes result.json under /w/out.
TEST(JourneyArgs, TrySendsTheFileAndTheRunnerAndWritesToOut) {
  Fixture f;
  f.files.add_file("/w/journeys/login.toml", testing::kLoginJourney);
  f.server().reply_json(HttpMethod::Post, "/api/v1/tools/journeys/try", 200, kPassed);
  Outcome tried = f.run({"try", "journeys/login.toml", "--out", "out", "--runner", "lab"});
  EXPECT_EQ(tried.status, 0) << tried.error;
  EXPECT_EQ(f.body(0), (Json{{"content", testing::kLoginJourney}, {"path", "journeys/login.toml"}, {"runner", "lab"}}));
  EXPECT_TRUE(f.files.contents("/w/out/result.json").has_value());
}

// import-chrome only writes a file locally. The selector "zone=eu" in short form shows up as zone
// = "eu" in the written Journey file.
TEST(JourneyArgs, ImportChromeTakesItsOptions) {
  const std::string recording =
      R"({"steps": [{"type": "navigate", "url": "https://shop.example/"}, {"type": "click", "selectors": [["#go"]]}]})";
  Fixture f;
  f.files.add_file("/w/rec.json", recording);
  Outcome given =
      f.run({"import-chrome", "login", "rec.json", "--owner", "web", "--selector", "zone=eu", "--interval", "10m"});
  EXPECT_EQ(given.status, 0) << given.error;
  // value_or gives a missing file readable text, so the find checks below fail with a message
  // instead of throwing.
  const std::string text = f.files.contents("/w/journeys/login.toml").value_or("(missing)");
  EXPECT_NE(text.find("name = \"login\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("owner = \"web\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("interval = \"10m\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("zone = \"eu\""), std::string::npos) << text;
  EXPECT_EQ(given.out.find("metadata.owner"), std::string::npos) << given.out;

  // A fresh fixture, so the defaults are checked against files that hold only the recording.
  Fixture g;
  g.files.add_file("/w/rec.json", recording);
  Outcome bare = g.run({"import-chrome", "bare", "rec.json"});
  EXPECT_EQ(bare.status, 0) << bare.error;
  const std::string defaults = g.files.contents("/w/journeys/bare.toml").value_or("(missing)");
  // Without --owner the owner is "unowned", the interval is "5m", and the runner selector is role
  // = "synthetic-runner".
  EXPECT_NE(defaults.find("owner = \"unowned\"\n"), std::string::npos) << defaults;
  EXPECT_NE(defaults.find("interval = \"5m\"\n"), std::string::npos) << defaults;
  EXPECT_NE(defaults.find("role = \"synthetic-runner\""), std::string::npos) << defaults;
  // Nothing is sent to the server, with or without options.
  EXPECT_TRUE(bare.requests.empty());
}

// The --journey file is read, not sent; --screenshot s.png becomes "screenshot": true; "800x600"
// becomes width 800 and height 600.
TEST(JourneyArgs, ExploreStartPutsEveryOptionInItsBody) {
  Fixture f;
  f.files.add_file("/w/j.toml", testing::kLoginJourney);
  f.server().reply_json(HttpMethod::Post, "/api/v1/explore-sessions", 200, kPassed);
  Outcome start =
      f.run({"explore", "start", "https://shop.example/", "--journey", "j.toml", "--allow", "a.example", "--allow",
             "*.b.example", "--viewport", "800x600", "--runner", "lab", "--screenshot", "s.png"});
  EXPECT_EQ(start.status, 0) << start.error;
  // allow_hosts starts with two hosts that were not typed on the command line, followed by the
  // --allow values in the order given.
  EXPECT_EQ(f.body(0), (Json{{"allow_hosts", {"shop.example.com", "cdn.example.com", "a.example", "*.b.example"}},
                             {"runner", "lab"},
                             {"screenshot", true},
                             {"start_url", "https://shop.example/"},
                             {"viewport", {{"height", 600}, {"width", 800}}}}));
  // --app alone sends no start_url, an empty allow_hosts and "screenshot": false. It is request 1
  // because the reply registered above answers both calls.
  Outcome app = f.run({"explore", "start", "--app", "notepad"});
  EXPECT_EQ(app.status, 0) << app.error;
  EXPECT_EQ(f.body(1), (Json{{"allow_hosts", Json::array()}, {"app", "notepad"}, {"screenshot", false}}));
}

TEST(JourneyArgs, ExploreStepsGoToTheirSession) {
  Fixture f;
  f.files.add_file("/w/f.js", "app.step('from a file');");
  f.server().reply_json(HttpMethod::Post, "/api/v1/explore-sessions/s-1/do", 200, kPassed);
  f.server().reply_json(HttpMethod::Post, "/api/v1/explore-sessions/s/do", 200, kPassed);
  // --session picks the path segment, so s-1 posts to /explore-sessions/s-1/do.
  EXPECT_EQ(f.run({"explore", "do", "app.click({ text: \"Go\" })", "--session", "s-1"}).status, 0);
  EXPECT_EQ(f.run({"explore", "do", "--file", "f.js", "--screenshot", "a.png", "--session", "s-1"}).status, 0);
  // An empty SCRIPT is not a path, so the parser accepts it and the handler sends "script": "".
  EXPECT_EQ(f.run({"explore", "do", "", "--session", "s-1"}).status, 0);
  // snapshot posts to the same do endpoint with an empty script; --screenshot turns into true.
  EXPECT_EQ(f.run({"explore", "snapshot", "--screenshot", "a.png", "--session", "s"}).status, 0);
  EXPECT_EQ(f.body(0), (Json{{"screenshot", false}, {"script", "app.click({ text: \"Go\" })"}}));
  EXPECT_EQ(f.body(1), (Json{{"screenshot", true}, {"script", "app.step('from a file');"}}));
  EXPECT_EQ(f.body(2), (Json{{"screenshot", false}, {"script", ""}}));
  EXPECT_EQ(f.body(3), (Json{{"screenshot", true}, {"script", ""}}));
  // Both are read; the handler refuses the pair.
  Outcome both = f.run({"explore", "do", "x", "--file", "f.js", "--screenshot", "a.png"});
  EXPECT_EQ(both.error, "journey explore do needs SCRIPT or --file F");
  EXPECT_TRUE(both.usage);
  EXPECT_EQ(f.t.transport->request_lines(),
            (std::vector<std::string>{"POST /api/v1/explore-sessions/s-1/do", "POST /api/v1/explore-sessions/s-1/do",
                                      "POST /api/v1/explore-sessions/s-1/do", "POST /api/v1/explore-sessions/s/do"}));
}

// Each reply is registered once and answers every matching request. The GET of the sessions serves
// both stop's lookup and list.
TEST(JourneyArgs, ExploreStopListsAndPairing) {
  Fixture f;
  f.server().reply_json(HttpMethod::Get, "/api/v1/explore-sessions", 200, Json{{"items", {{{"id", "s-1"}}}}});
  f.server().reply_json(HttpMethod::Delete, "/api/v1/explore-sessions/s-1", 200, Json::object());
  f.server().reply_json(HttpMethod::Get, "/api/v1/explore-runners", 200, Json::object());
  f.server().reply_json(HttpMethod::Post, "/api/v1/explore-pairings", 200, Json::object());
  for (const char* sub : {"stop", "list", "runners", "pair"}) {
    Outcome outcome = f.run({"explore", sub});
    EXPECT_EQ(outcome.status, 0) << sub << ": " << outcome.error;
  }
  // stop without --session looks the one open session up.
  EXPECT_EQ(f.t.transport->request_lines(),
            (std::vector<std::string>{"GET /api/v1/explore-sessions", "DELETE /api/v1/explore-sessions/s-1",
                                      "GET /api/v1/explore-sessions", "GET /api/v1/explore-runners",
                                      "POST /api/v1/explore-pairings"}));
}

// Every case ends with exit code 2. The value names in the messages come from each ArgSpec:
// import-chrome's recording shows as '<FILE>', and snapshot's --screenshot as '--screenshot
// <FILE>'.
TEST(JourneyArgs, WrongUseIsAParseError) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string first_line;
  };
  // --runner has no append(), so the parser accepts it at most once. Only --allow may repeat.
  const Case cases[] = {
      {"show without a name", {"show"}, "error: the following required arguments were not provided:"},
      {"URL with --app",
       {"explore", "start", "https://a.example/", "--app", "x"},
       "error: the argument '[URL]' cannot be used with '--app <APP>'"},
      {"empty --out",
       {"try", "j.toml", "--out", ""},
       "error: invalid value '' for '--out <OUT>': a path must not be empty"},
      {"empty FILE", {"try", ""}, "error: invalid value '' for '<FILE>': a path must not be empty"},
      {"empty --evidence",
       {"run-show", "r", "--evidence", ""},
       "error: invalid value '' for '--evidence <EVIDENCE>': a path must not be empty"},
      {"empty --screenshot",
       {"explore", "snapshot", "--screenshot", ""},
       "error: invalid value '' for '--screenshot <FILE>': a path must not be empty"},
      {"empty recording",
       {"import-chrome", "login", ""},
       "error: invalid value '' for '<FILE>': a path must not be empty"},
      {"--runner twice",
       {"run", "a", "--runner", "x", "--runner", "y"},
       "error: the argument '--runner <RUNNER>' cannot be used multiple times"},
  };
  for (const Case& c : cases) {
    CliParseError error = failure(c.args);
    EXPECT_EQ(error.exit_code(), 2) << c.name;
    EXPECT_EQ(first_line(error), c.first_line) << c.name;
  }
}

// A group with no subcommand, `journey` alone or `journey explore` alone, is a HelpOnBare error
// with exit code 2, not a help page with exit code 0.
TEST(JourneyArgs, AGroupAloneShowsItsHelpAsAUsageError) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"explore"}}) {
    CliParseError error = failure(args);
    EXPECT_EQ(error.kind(), CliParseError::Kind::HelpOnBare) << ::testing::PrintToString(args);
    EXPECT_EQ(error.exit_code(), 2);
  }
  // failure is called a second time so the message printed on failure can show the whole help
  // text.
  EXPECT_NE(failure({"explore"}).text().find("Usage: quillctl journey explore [OPTIONS] <COMMAND>"), std::string::npos)
      << failure({"explore"}).text();
}

}  // namespace
}  // namespace qm::commands
