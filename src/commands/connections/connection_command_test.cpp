/*
 * Runs `quillctl connection` subcommands from start to finish against a scripted transport and
 * files held in memory, checking the exact requests, bodies, printed text and exit status. Fixture
 * binds a TestContext to a MemoryFileSystem with /work as the working directory, so relative file
 * arguments resolve there. Each test scripts replies by method and path before the run.
 * run_outcome then collects the status, stdout, stderr, the request lines and whether an error was
 * a usage error. The run tests also check the fake sleeper to see how many waits happened and how
 * long each was.
 */
#include "commands/connections/connection_command.h"

#include <gtest/gtest.h>

#include <chrono>

#include "commands/testing/command_runs.h"
#include "core/error.h"
#include "core/json.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::FakeTransport;
using testing::Outcome;
using testing::run_outcome;
using testing::TestContext;

// A context over a scripted transport, with files in memory under /work.
struct Fixture {
  // Both are set before any run, since file arguments are resolved against /work and read through
  // this file system while the command runs.
  Fixture() {
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
  }
  // Runs `quillctl connection WORDS...`.
  Outcome run(std::vector<std::string> words) {
    // The group word goes first, so each test lists only the subcommand and its words.
    words.insert(words.begin(), "connection");
    return run_outcome(kConnectionCommand, words, t);
  }
  FakeTransport& server() { return *t.transport; }
  std::string body(std::size_t index) const { return t.transport->requests().at(index).body.value_or("<none>"); }

  TestContext t;
  MemoryFileSystem files;
};

// A held run shared by the show, apply and run tests; kHeldRunText is its text form. Effect fields
// it lacks, such as hosts_created and the member counts, print as "-".
const Json kHeldRun = Json::parse(R"({"id":"run-2","state":"held","trigger":"schedule","exceeded":["max_hosts_changed"],
    "approver":"team:infra","created_at":"2024-05-01T10:00:00.123Z",
    "effect":{"records":4,"matched":3,"hosts_changed":2,"agents_changed":1,"agents_total":5}})");

// The run view keeps the milliseconds of created_at, while the runs table cuts the fraction
// (10:00:00.5Z becomes 10:00:00Z); the agents line combines agents_changed and agents_total as "1
// of 5".
const std::string kHeldRunText =
    "run:      run-2\n"
    "state:    held\n"
    "error:    -\n"
    "exceeded: max_hosts_changed\n"
    "approver: team:infra\n"
    "created:  2024-05-01T10:00:00.123Z\n"
    "records:             4\n"
    "matched:             3\n"
    "hosts created:       -\n"
    "hosts changed:       2\n"
    "hosts losing labels: -\n"
    "agents changed:      1 of 5\n"
    "keys changed:        -\n"
    "sensitive keys:      -\n"
    "members added:       -\n"
    "members removed:     -\n"
    "members pending:     -\n";

// The text of a null run: every field is "-", both halves of the agents line included.
const std::string kEmptyRunText =
    "run:      -\n"
    "state:    -\n"
    "error:    -\n"
    "exceeded: -\n"
    "approver: -\n"
    "created:  -\n"
    "records:             -\n"
    "matched:             -\n"
    "hosts created:       -\n"
    "hosts changed:       -\n"
    "hosts losing labels: -\n"
    "agents changed:      - of -\n"
    "keys changed:        -\n"
    "sensitive keys:      -\n"
    "members added:       -\n"
    "members removed:     -\n"
    "members pending:     -\n";

// KEYS joins label_keys with commas, or shows "-" for an empty list. LAST RUN shows the last run's
// state, and HELD is yes only when held_run is present. The next_cursor in the reply leads to no
// second request.
TEST(ConnectionCommand, ListAndRunsAreOneRequestEach) {
  Fixture f;
  f.server().reply_json(HttpMethod::Get, "/api/v1/connections", 200, Json::parse(R"({"items":[
      {"name":"ldap","kind":"directory","label_keys":["team","site"],"enabled":true,
       "last_run":{"state":"succeeded"},"held_run":{"id":"r9"}},
      {"name":"cmdb","kind":"inventory","label_keys":[],"enabled":false}],"next_cursor":"c2"})"));
  Outcome list = f.run({"list"});
  EXPECT_EQ(list.status, 0) << list.error;
  EXPECT_EQ(list.requests, (std::vector<std::string>{"GET /api/v1/connections"}));
  EXPECT_EQ(list.out,
            "NAME  KIND       KEYS       ENABLED  LAST RUN   HELD\n"
            "ldap  directory  team,site  yes      succeeded  yes\n"
            "cmdb  inventory  -          no       -          no\n");

  Fixture g;
  // The name with a space must be sent as %20 in the runs path.
  g.server().reply_json(HttpMethod::Get, "/api/v1/connections/ldap%20main/runs", 200, Json::parse(R"({"items":[
      {"id":"r2","trigger":"manual","state":"held","exceeded":["max_hosts_changed"],
       "effect":{"hosts_changed":40,"agents_changed":12},"created_at":"2024-05-01T10:00:00.5Z"}]})"));
  Outcome runs = g.run({"runs", "ldap main"});
  EXPECT_EQ(runs.status, 0) << runs.error;
  EXPECT_EQ(runs.requests, (std::vector<std::string>{"GET /api/v1/connections/ldap%20main/runs"}));
  EXPECT_EQ(runs.out,
            "ID  TRIGGER  STATE  HOSTS  AGENTS  EXCEEDED           CREATED\n"
            "r2  manual   held   40     12      max_hosts_changed  2024-05-01T10:00:00Z\n");
}

// The held run and the last run are the same object, and the expected text contains only the held
// run section, once.
TEST(ConnectionCommand, ShowPrintsTheHeldRunOnce) {
  Json connection = Json::parse(R"({"name":"ldap","kind":"directory","config":{"base":"dc=x"},"credential_set":true,
      "label_keys":["team"],"limits":{"max_hosts_changed":10},"enabled":true})");
  connection["held_run"] = kHeldRun;
  connection["last_run"] = kHeldRun;
  Fixture f;
  f.server().reply_json(HttpMethod::Get, "/api/v1/connections/ldap", 200, connection);
  Outcome show = f.run({"show", "ldap"});
  EXPECT_EQ(show.status, 0) << show.error;
  EXPECT_EQ(show.out,
            "connection: ldap\n"
            "kind:       directory\n"
            "config:     {\"base\":\"dc=x\"}\n"
            "credential: set\n"
            "label keys: team\n"
            "limits:     {\"max_hosts_changed\":10}\n"
            "enabled:    yes\n"
            "\nheld run:\n" +
                kHeldRunText);

  // Clears the captured stdout so that json.out holds only this second run's text. JSON mode
  // prints the whole reply pretty-printed, followed by a newline.
  f.t.ctx.json = true;
  f.t.out->text.clear();
  Outcome json = f.run({"show", "ldap"});
  EXPECT_EQ(json.out, core::to_pretty_json(connection) + "\n");
}

TEST(ConnectionCommand, CreateAndUpdateSendTheFileUnchanged) {
  Fixture f;
  // Leading spaces and a trailing newline around the JSON are accepted. The body goes out
  // re-serialized with sorted keys and no spaces, as the expected body shows.
  f.files.add_file("/work/defs/ldap.json", R"(  {"name": "ldap", "kind": "directory", "credential": {"password": "s"}}
)");
  f.server().reply_json(HttpMethod::Post, "/api/v1/connections", 201, Json{{"name", "ldap"}, {"id", "c1"}});
  Outcome created = f.run({"create", "defs/ldap.json"});
  EXPECT_EQ(created.status, 0) << created.error;
  EXPECT_EQ(created.requests, (std::vector<std::string>{"POST /api/v1/connections"}));
  EXPECT_EQ(f.body(0), R"({"credential":{"password":"s"},"kind":"directory","name":"ldap"})");
  EXPECT_EQ(created.out, "created connection ldap\n");

  Fixture g;
  // An absolute path is used as it is, not joined to /work. The name "ldap/old" becomes the single
  // segment ldap%2Fold, and the message names the reply's new name, not the typed one.
  g.files.add_file("/elsewhere/up.json", R"({"enabled": false})");
  g.server().reply_json(HttpMethod::Patch, "/api/v1/connections/ldap%2Fold", 200, Json{{"name", "ldap-new"}});
  Outcome updated = g.run({"update", "ldap/old", "/elsewhere/up.json"});
  EXPECT_EQ(updated.status, 0) << updated.error;
  EXPECT_EQ(updated.requests, (std::vector<std::string>{"PATCH /api/v1/connections/ldap%2Fold"}));
  EXPECT_EQ(g.body(0), R"({"enabled":false})");
  EXPECT_EQ(updated.out, "updated connection ldap-new\n");

  // JSON mode prints the reply; a reply without a body stands as {"ok": true}.
  Fixture h;
  h.t.ctx.json = true;
  h.files.add_file("/work/up.json", "{}");
  // A 204 reply without a body; JSON mode must still print {"ok": true}.
  h.server().reply(HttpMethod::Patch, "/api/v1/connections/ldap", 204);
  Outcome empty = h.run({"update", "ldap", "up.json"});
  EXPECT_EQ(empty.out, "{\n  \"ok\": true\n}\n");
}

// For each file both create and update are tried. Each failure is a plain error, not a usage
// error, whose message starts with the resolved path /work/conn.json, and nothing is sent or
// printed.
TEST(ConnectionCommand, AFileThatCannotBeSentFailsBeforeAnyRequest) {
  struct Case {
    const char* name;
    const char* contents;  // nullptr: no file
    std::string error;
  } cases[] = {
      {"missing", nullptr, "/work/conn.json: No such file or directory (os error 2)"},
      {"not JSON", "{\"name\": ", "/work/conn.json: EOF while parsing a value at line 1 column 9"},
      {"two values", "{} {}", "/work/conn.json: trailing characters at line 1 column 4"},
      {"not UTF-8", "{\"name\": \"caf\xe9\"}", "/work/conn.json: stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    for (bool update : {false, true}) {
      Fixture f;
      if (c.contents) f.files.add_file("/work/conn.json", c.contents);
      Outcome outcome = update ? f.run({"update", "ldap", "conn.json"}) : f.run({"create", "conn.json"});
      EXPECT_EQ(outcome.error, c.error) << c.name;
      EXPECT_FALSE(outcome.usage) << c.name;
      EXPECT_TRUE(outcome.requests.empty()) << c.name;
      EXPECT_EQ(outcome.out, "") << c.name;
    }
  }
}

TEST(ConnectionCommand, DeleteAndDiscardNameTheArgumentAsTyped) {
  Fixture f;
  // The reply's body does not show up in the text, which uses the name as typed, space included.
  f.server().reply_json(HttpMethod::Delete, "/api/v1/connections/ldap%20main", 200, Json{{"deleted", 3}});
  Outcome deleted = f.run({"delete", "ldap main"});
  EXPECT_EQ(deleted.status, 0) << deleted.error;
  EXPECT_EQ(deleted.out, "deleted connection ldap main\n");

  Fixture g;
  g.t.ctx.json = true;
  g.server().reply_json(HttpMethod::Delete, "/api/v1/connections/ldap", 200, Json{{"deleted", 3}});
  // JSON mode prints {"ok": true} in place of the server's reply.
  EXPECT_EQ(g.run({"delete", "ldap"}).out, "{\n  \"ok\": true\n}\n");

  Fixture h;
  // The run id "r/7" must arrive as the single segment r%2F7, and the printed text keeps it as
  // typed.
  h.server().reply_json(HttpMethod::Post, "/api/v1/connections/ldap/runs/r%2F7/discard", 200,
                        Json{{"id", "r/7"}, {"state", "discarded"}});
  Outcome discarded = h.run({"discard", "ldap", "r/7"});
  EXPECT_EQ(discarded.status, 0) << discarded.error;
  EXPECT_EQ(discarded.out, "discarded run r/7\n");
  EXPECT_EQ(h.body(0), "{}");
  EXPECT_EQ(h.server().requests()[0].headers.size(), 2u);  // content type and idempotency key
}

// The run comes back still held, yet the status stays 0 and the run is printed as it is.
TEST(ConnectionCommand, ApplyPrintsTheRunWhateverItsState) {
  Fixture f;
  f.server().reply_json(HttpMethod::Post, "/api/v1/connections/ldap/runs/run-2/apply", 200, kHeldRun);
  Outcome applied = f.run({"apply", "ldap", "run-2"});
  EXPECT_EQ(applied.status, 0) << applied.error;
  EXPECT_EQ(applied.out, kHeldRunText);
  EXPECT_EQ(f.body(0), "{}");
}

// Each name is refused as a usage error before any request, whether it stands as the connection of
// show or as the run id of apply.
TEST(ConnectionCommand, NamesThatWouldAddressAnotherEndpointAreRefused) {
  for (std::string name : {"", ".", ".."}) {
    Fixture f;
    Outcome show = f.run({"show", name});
    EXPECT_TRUE(show.usage) << name;
    EXPECT_EQ(show.error, "\"" + name + "\" cannot be used as a name or id");
    EXPECT_TRUE(show.requests.empty());
    Outcome apply = f.run({"apply", "ldap", name});
    EXPECT_TRUE(apply.usage) << name;
    EXPECT_TRUE(apply.requests.empty());
  }
}

// The operation as the server reports it while a run goes on.
Json operation(std::string_view state, double progress) {
  // The id "op/1" has a slash, so the polls must encode it as op%2F1.
  return Json{{"id", "op/1"}, {"kind", "connection_run"}, {"state", state}, {"progress", progress}};
}

// The start reply is queued, then three polls follow, each after one 2000 ms wait. Stderr gets a
// "kind state: percent" line for the queued reply and for the first running report only; the
// repeated running report and the final state add none. The first of the two listed runs is
// printed, and its held state makes the status 3.
TEST(ConnectionCommand, RunWaitsForItsOperationAndPrintsTheNewestRun) {
  Fixture f;
  f.server().reply_json(HttpMethod::Post, "/api/v1/connections/ldap/run", 202, operation("queued", 0));
  f.server()
      .reply_json(HttpMethod::Get, "/api/v1/operations/op%2F1", 200, operation("running", 0.5))
      .reply_json(HttpMethod::Get, "/api/v1/operations/op%2F1", 200, operation("running", 0.5))
      .reply_json(HttpMethod::Get, "/api/v1/operations/op%2F1", 200, operation("succeeded", 1));
  f.server().reply_json(HttpMethod::Get, "/api/v1/connections/ldap/runs?limit=1", 200,
                        Json{{"items", Json::array({kHeldRun, Json{{"id", "older"}}})}});
  Outcome run = f.run({"run", "ldap"});
  EXPECT_EQ(run.status, 3) << run.error;
  EXPECT_EQ(run.requests,
            (std::vector<std::string>{"POST /api/v1/connections/ldap/run", "GET /api/v1/operations/op%2F1",
                                      "GET /api/v1/operations/op%2F1", "GET /api/v1/operations/op%2F1",
                                      "GET /api/v1/connections/ldap/runs?limit=1"}));
  EXPECT_EQ(f.body(0), "{}");
  EXPECT_EQ(f.t.sleeper.waits, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(2000)));
  EXPECT_EQ(run.err, "connection_run queued: 0%\nconnection_run running: 50%\n");
  EXPECT_EQ(run.out, kHeldRunText);
}

// In the case "no runs after a failure", items is a string and not an array, so the run is null
// and JSON mode prints null; the failed operation still gives 3.
TEST(ConnectionCommand, RunStatusComesFromTheOperationThenTheRun) {
  struct Case {
    const char* name;
    const char* operation_state;
    Json runs;
    bool json;
    int status;
    std::string out;
  } cases[] = {
      {"succeeded, run applied", "succeeded", Json{{"items", {{{"id", "r3"}, {"state", "applied"}}}}}, true, 0,
       "{\n  \"id\": \"r3\",\n  \"state\": \"applied\"\n}\n"},
      {"succeeded, run held", "succeeded", Json{{"items", {kHeldRun}}}, false, 3, kHeldRunText},
      {"succeeded, held in JSON mode", "succeeded", Json{{"items", {kHeldRun}}}, true, 3,
       core::to_pretty_json(kHeldRun) + "\n"},
      {"failed, run not held", "failed", Json{{"items", {{{"id", "r3"}, {"state", "failed"}}}}}, true, 3,
       "{\n  \"id\": \"r3\",\n  \"state\": \"failed\"\n}\n"},
      {"no runs", "succeeded", Json{{"items", Json::array()}}, false, 0, kEmptyRunText},
      {"no runs in JSON mode", "succeeded", Json::object(), true, 0, "null\n"},
      {"no runs after a failure", "failed", Json{{"items", "none"}}, true, 3, "null\n"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.t.ctx.json = c.json;
    // An operation that is already over is not polled.
    f.server().reply_json(HttpMethod::Post, "/api/v1/connections/ldap/run", 200,
                          Json{{"id", "op-9"}, {"state", c.operation_state}});
    f.server().reply_json(HttpMethod::Get, "/api/v1/connections/ldap/runs?limit=1", 200, c.runs);
    Outcome run = f.run({"run", "ldap"});
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.error;
    EXPECT_EQ(run.out, c.out) << c.name;
    // Two requests each, the start and the runs read, with no poll in between.
    EXPECT_EQ(run.requests.size(), 2u) << c.name;
    EXPECT_TRUE(f.t.sleeper.waits.empty()) << c.name;
  }
}

// --no-wait prints the operation id alone and nothing on stderr. In JSON mode the whole start
// reply is printed, so a reply without an id still succeeds there.
TEST(ConnectionCommand, RunWithoutWaitingPrintsTheOperationId) {
  Fixture f;
  f.t.ctx.no_wait = true;
  f.server().reply_json(HttpMethod::Post, "/api/v1/connections/ldap/run", 202, operation("queued", 0));
  Outcome run = f.run({"run", "ldap"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "op/1\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.requests, (std::vector<std::string>{"POST /api/v1/connections/ldap/run"}));

  Fixture g;
  g.t.ctx.no_wait = true;
  g.t.ctx.json = true;
  g.server().reply_json(HttpMethod::Post, "/api/v1/connections/ldap/run", 202, Json{{"state", "queued"}});
  EXPECT_EQ(g.run({"run", "ldap"}).out, "{\n  \"state\": \"queued\"\n}\n");
}

// When the command waits, a start reply without an id ends it with an error after that single
// request.
TEST(ConnectionCommand, RunFailuresEndTheCommand) {
  Fixture f;
  f.server().reply_json(HttpMethod::Post, "/api/v1/connections/ldap/run", 202, Json{{"state", "queued"}});
  Outcome no_id = f.run({"run", "ldap"});
  EXPECT_EQ(no_id.error, R"(no operation id in {"state":"queued"})");
  EXPECT_EQ(no_id.requests.size(), 1u);

  // The run exists, but the read that follows the wait fails.
  Fixture g;
  g.server().reply_json(HttpMethod::Post, "/api/v1/connections/ldap/run", 202,
                        Json{{"id", "op-9"}, {"state", "succeeded"}});
  g.server().reply_json(HttpMethod::Get, "/api/v1/connections/ldap/runs?limit=1", 403,
                        Json{{"code", "forbidden"}, {"title", "Forbidden"}});
  Outcome forbidden = g.run({"run", "ldap"});
  // The 403 on the runs read ends the command as an error, which the outcome reports as -1.
  // Nothing is printed, even though the operation succeeded.
  EXPECT_EQ(forbidden.status, -1);
  EXPECT_EQ(forbidden.out, "");
  EXPECT_EQ(forbidden.requests.size(), 2u);
}

}  // namespace
}  // namespace qm::commands
