/*
 * Tests the explore handlers against a fake transport and an in-memory file system holding two
 * Journey files. The checks cover the start bodies, the order in which arguments are checked, the
 * choice of session, and what is printed or sent. Most tests also check that a failing run sends
 * no request and prints nothing.
 */
#include "commands/journey/explore_command.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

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
using testing::Outcome;
using testing::outcome_of;
using testing::TestContext;

// The reply the fake server gives to a passed step; it has no screenshot, so none is written.
const Json kExplorePassed = {{"result", "passed"}, {"url", "https://shop.example.com/"}, {"title", "Shop"}};

// The error a run ends with: its message and whether it is a usage error.
struct Failure {
  std::string message;
  // Defaults to false, so a case only gives `true` for usage errors.
  bool usage = false;
};

class Explore : public ::testing::Test {
 protected:
  // Relative paths resolve against /w, where login.toml and erp.toml are the browser and desktop
  // Journeys.
  Explore() {
    t.ctx.system.files = &files;
    t.ctx.working_dir = "/w";
    files.add_file("/w/login.toml", testing::kLoginJourney);
    files.add_file("/w/erp.toml", testing::kDesktopJourney);
  }
  // The body sent by `start` with these arguments.
  std::string start_body(explore::Start args) {
    // The reply is registered on every call, and the request count shows that exactly one request
    // went out.
    t.transport->reply_json(HttpMethod::Post, "/api/v1/explore-sessions", 200, kExplorePassed);
    std::size_t before = t.transport->requests().size();
    EXPECT_EQ(run_explore_start(args, t.ctx), 0);
    EXPECT_EQ(t.transport->requests().size(), before + 1);
    // "(none)" stands for a request sent without a body.
    return t.transport->requests().back().body.value_or("(none)");
  }
  MemoryFileSystem files;
  TestContext t;
};

TEST(ParseViewportArg, WidthByHeight) {
  struct Case {
    const char* text;
    std::uint32_t width;
    std::uint32_t height;
  };
  // Leading zeros are accepted, and 4294967295 is the largest value that fits 32 unsigned bits.
  const Case cases[] = {{"1280x800", 1280, 800},
                        {"1280X800", 1280, 800},
                        {" 1280 x 800 ", 1280, 800},
                        {"+1280x+800", 1280, 800},
                        {"0x0", 0, 0},
                        {"007x08", 7, 8},
                        {"4294967295x1", 4294967295u, 1},
                        {"1\xe3\x80\x80x\xc2\xa0"
                         "2",
                         1, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(parse_viewport_arg(c.text), (Json{{"width", c.width}, {"height", c.height}})) << c.text;
  }
  // Each of these fails: a missing side, a sign other than one '+', more than one "x", a value
  // past 32 bits, white space inside a side, a decimal point, or a non-digit character.
  for (const char* bad : {"1280", "x800", "1280x", "-1x5", "1280x800x2", "4294967296x1", "+x1", "++1x1", "1 2x3",
                          "１x2", "1.5x2", "", "x"}) {
    EXPECT_EQ(testing::error_of<core::UsageError>([&] { parse_viewport_arg(bad); }),
              fmt::format("--viewport {}: expected WIDTHxHEIGHT", bad))
        << bad;
  }
}

TEST_F(Explore, StartBodies) {
  struct Case {
    const char* name;
    explore::Start args;
    std::string body;
  };
  // The expected bodies list their keys in sorted order. The cases cover a URL or app replacing
  // what the Journey gives, and --allow hosts appended after the file's hosts.
  const Case cases[] = {
      {"a URL alone",
       {.url = "https://a.example/"},
       R"({"allow_hosts":[],"screenshot":false,"start_url":"https://a.example/"})"},
      {"a browser Journey and --allow",
       {.journey = "login.toml", .allow = {"extra"}},
       R"({"allow_hosts":["shop.example.com","cdn.example.com","extra"],"screenshot":false,)"
       R"("start_url":"https://shop.example.com/login","viewport":{"height":768,"width":1024}})"},
      {"URL replaces a desktop Journey's app",
       {.url = "https://u.example/", .journey = "erp.toml"},
       R"({"allow_hosts":[],"screenshot":false,"start_url":"https://u.example/"})"},
      {"--app replaces the start URL but keeps hosts and viewport",
       {.app = "notepad", .journey = "login.toml"},
       R"({"allow_hosts":["shop.example.com","cdn.example.com"],"app":"notepad","screenshot":false,)"
       R"("viewport":{"height":768,"width":1024}})"},
      {"a desktop Journey",
       {.journey = "erp.toml", .runner = "lab-2", .screenshot = "s.png"},
       R"({"allow_hosts":[],"app":"erp.exe","runner":"lab-2","screenshot":true})"},
      {"--viewport replaces the file's",
       {.journey = "login.toml", .viewport = "800X600"},
       R"({"allow_hosts":["shop.example.com","cdn.example.com"],"screenshot":false,)"
       R"("start_url":"https://shop.example.com/login","viewport":{"height":600,"width":800}})"},
      {"an empty URL still counts", {.url = ""}, R"({"allow_hosts":[],"screenshot":false,"start_url":""})"},
  };
  // Each case runs on the same fixture, and start_body checks that exactly one request was sent
  // per case.
  for (const Case& c : cases) EXPECT_EQ(start_body(c.args), c.body) << c.name;
}

TEST_F(Explore, StartChecksItsArgumentsBeforeAnyRequest) {
  struct Case {
    const char* name;
    explore::Start args;
    Failure failure;
  };
  // The third case shows that the target check comes before viewport parsing. An unreadable
  // Journey file is an error but not a usage error.
  const Case cases[] = {
      {"runner alone", {.runner = "x"}, {"journey explore start needs URL, --app NAME or --journey FILE", true}},
      {"allow alone", {.allow = {"a"}}, {"journey explore start needs URL, --app NAME or --journey FILE", true}},
      {"the missing target before the viewport",
       {.viewport = "big"},
       {"journey explore start needs URL, --app NAME or --journey FILE", true}},
      {"bad viewport", {.url = "https://a/", .viewport = "big"}, {"--viewport big: expected WIDTHxHEIGHT", true}},
      {"unreadable Journey file", {.journey = "nope.toml"}, {"/w/nope.toml: No such file or directory (os error 2)"}},
  };
  for (const Case& c : cases) {
    Outcome outcome = outcome_of(t, [&] { return run_explore_start(c.args, t.ctx); });
    EXPECT_EQ(outcome.error, c.failure.message) << c.name;
    EXPECT_EQ(outcome.usage, c.failure.usage) << c.name;
  }
  // No case sent a request or printed anything.
  EXPECT_TRUE(t.transport->requests().empty());
  EXPECT_EQ(t.out->text, "");
}

// With no --session, each of the three commands lists the sessions first. The id "s 1/a" is
// encoded so that its space and slash stay inside one path segment.
TEST_F(Explore, DoSendsTheFragmentToTheOneOpenSession) {
  t.transport->reply_json(HttpMethod::Get, "/api/v1/explore-sessions", 200, Json{{"items", {{{"id", "s 1/a"}}}}});
  t.transport->reply_json(HttpMethod::Post, "/api/v1/explore-sessions/s%201%2Fa/do", 200, kExplorePassed);
  files.add_file("/w/frag.js", "app.click({ text: \"Go\" });\n");
  EXPECT_EQ(run_explore_do(explore::Do{.file = "frag.js", .screenshot = "a.png"}, t.ctx), 0);
  EXPECT_EQ(run_explore_do(explore::Do{.script = ""}, t.ctx), 0);
  EXPECT_EQ(run_explore_snapshot(explore::Snapshot{}, t.ctx), 0);
  EXPECT_EQ(t.transport->request_lines(),
            (std::vector<std::string>{"GET /api/v1/explore-sessions", "POST /api/v1/explore-sessions/s%201%2Fa/do",
                                      "GET /api/v1/explore-sessions", "POST /api/v1/explore-sessions/s%201%2Fa/do",
                                      "GET /api/v1/explore-sessions", "POST /api/v1/explore-sessions/s%201%2Fa/do"}));
  // The file's text is sent unchanged, and a --screenshot path turns on the screenshot flag.
  EXPECT_EQ(*t.transport->requests()[1].body, R"({"screenshot":true,"script":"app.click({ text: \"Go\" });\n"})");
  EXPECT_EQ(*t.transport->requests()[3].body, R"({"screenshot":false,"script":""})");
  EXPECT_EQ(*t.transport->requests()[5].body, R"({"screenshot":false,"script":""})");
}

TEST_F(Explore, TheSessionChoice) {
  struct Case {
    const char* name;
    Json list;
    Failure failure;
  };
  // Each case fails after the list and before any step is posted. A non-string id and an item that
  // is not an object give the same error.
  const Case cases[] = {
      {"no sessions", Json{{"items", Json::array()}}, {"no open exploration session: journey explore start URL", true}},
      {"no items", Json::object(), {"no open exploration session: journey explore start URL", true}},
      {"items not a list", Json{{"items", "s-1"}}, {"no open exploration session: journey explore start URL", true}},
      {"three sessions",
       Json{{"items", {{{"id", "a"}}, {{"id", "b"}}, {{"id", "c"}}}}},
       {"3 open exploration sessions: pass --session (journey explore list)", true}},
      {"an id that is a number", Json{{"items", {{{"id", 7}}}}}, {"the open exploration session has no id"}},
      {"no id", Json{{"items", {"s-1"}}}, {"the open exploration session has no id"}},
      {"an id that addresses another endpoint",
       Json{{"items", {{{"id", ".."}}}}},
       {"the server's reply holds the unusable id \"..\""}},
  };
  for (const Case& c : cases) {
    // A fresh transport and context per case make request_lines hold only that case's requests.
    auto transport = std::make_shared<testing::FakeTransport>();
    transport->reply_json(HttpMethod::Get, "/api/v1/explore-sessions", 200, c.list);
    TestContext run(transport);
    Outcome outcome = outcome_of(run, [&] { return run_explore_do(explore::Do{.script = "x"}, run.ctx); });
    EXPECT_EQ(outcome.error, c.failure.message) << c.name;
    EXPECT_EQ(outcome.usage, c.failure.usage) << c.name;
    // Only the list went out.
    EXPECT_EQ(transport->request_lines(), std::vector<std::string>{"GET /api/v1/explore-sessions"}) << c.name;
  }
  // These typed ids are refused while being encoded, before any request goes out.
  for (std::string typed : {"", ".", ".."}) {
    Outcome outcome = outcome_of(t, [&] { return run_explore_stop(explore::Stop{typed}, t.ctx); });
    EXPECT_EQ(outcome.error, fmt::format("\"{}\" cannot be used as a name or id", typed));
    EXPECT_TRUE(outcome.usage) << typed;
  }
  EXPECT_TRUE(t.transport->requests().empty());
}

TEST_F(Explore, DoNeedsExactlyOneFragment) {
  for (explore::Do args : {explore::Do{}, explore::Do{.script = "x", .file = "f.js"}}) {
    Outcome outcome = outcome_of(t, [&] { return run_explore_do(args, t.ctx); });
    EXPECT_EQ(outcome.error, "journey explore do needs SCRIPT or --file F");
    EXPECT_TRUE(outcome.usage);
  }
  // A missing file is a plain error, raised before the session list is fetched.
  Outcome missing = outcome_of(t, [&] { return run_explore_do(explore::Do{.file = "missing.js"}, t.ctx); });
  EXPECT_EQ(missing.error, "/w/missing.js: No such file or directory (os error 2)");
  EXPECT_FALSE(missing.usage);
  EXPECT_TRUE(t.transport->requests().empty());
}

// The printed id is the one as typed, not its encoded segment.
TEST_F(Explore, StopPrintsTheIdAsTyped) {
  t.transport->reply_json(HttpMethod::Delete, "/api/v1/explore-sessions/a%20b%2Fc", 200, Json{{"ignored", true}});
  EXPECT_EQ(run_explore_stop(explore::Stop{"a b/c"}, t.ctx), 0);
  EXPECT_EQ(t.out->text, "stopped a b/c\n");
  t.ctx.json = true;
  EXPECT_EQ(run_explore_stop(explore::Stop{"a b/c"}, t.ctx), 0);
  // In JSON mode stop adds nothing, so the text is still the first run's line.
  EXPECT_EQ(t.out->text, "stopped a b/c\n");
  EXPECT_EQ(t.transport->request_lines(), (std::vector<std::string>{"DELETE /api/v1/explore-sessions/a%20b%2Fc",
                                                                    "DELETE /api/v1/explore-sessions/a%20b%2Fc"}));
}

// The session list shows the expiry to the whole second, while the pairing line shows it as sent.
// An empty runners reply prints only the header, and a missing pairing code prints "-".
TEST_F(Explore, ListsAndPairing) {
  t.transport->reply_json(HttpMethod::Get, "/api/v1/explore-sessions", 200,
                          Json{{"items",
                                {{{"id", "s-1"},
                                  {"runner", {{"name", "lab-1"}}},
                                  {"start_url", "https://a.example/"},
                                  {"expires_at", "2024-05-01T10:30:00.5Z"}}}}});
  t.transport->reply_json(HttpMethod::Get, "/api/v1/explore-runners", 200, Json::object());
  t.transport->reply_json(HttpMethod::Post, "/api/v1/explore-pairings", 200,
                          Json{{"expires_at", "2024-05-01T10:30:00.123Z"}});
  EXPECT_EQ(run_explore_list(explore::List{}, t.ctx), 0);
  EXPECT_EQ(run_explore_runners(explore::Runners{}, t.ctx), 0);
  EXPECT_EQ(run_explore_pair(explore::Pair{}, t.ctx), 0);
  EXPECT_EQ(t.out->text,
            "SESSION  RUNNER  START URL           UNTIL\n"
            "s-1      lab-1   https://a.example/  2024-05-01T10:30:00Z\n"
            "RUNNER  PAIRED  ONLINE  SESSIONS  MAX  LAST SEEN\n"
            "Run on the computer to lend (until 2024-05-01T10:30:00.123Z; the code works once):\n\n  -\n\n"
            "It serves your exploration sessions until stopped with Ctrl-C.\n");
  // The third request is the pairing POST, whose body is an empty object.
  EXPECT_EQ(*t.transport->requests()[2].body, "{}");
}

}  // namespace
}  // namespace qm::commands
