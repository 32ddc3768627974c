// The fleet commands run as the program, against the loopback HTTPS test
// server: the requests as they arrive (paths, queries, bodies, headers), the
// output in both modes and the exit statuses.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "api/testing/program_runs.h"
#include "core/json.h"
#include "platform/machine.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using api::testing::ProgramHome;
using api::testing::ProgramRun;
using api::testing::reply;
using api::testing::RunOptions;
using api::testing::test_pki;
using api::testing::TestServer;
using api::testing::text_reply;
using core::Json;

// The API token the test home is configured with. The enrollment test searches every request the
// listener received for it.
constexpr const char* kApiToken = "qmk_e2e_api_token";

// Parsing lets expected replies and output be compared as JSON values rather than as text, so
// whitespace does not matter.
Json parse(const std::string& text) { return Json::parse(text); }

class FleetProgram : public ::testing::Test {
 protected:
  // Runs the program in the home directory against `server`, with `env`
  // added to the environment.
  ProgramRun run(const TestServer& server, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {}, std::string stdin_text = {}) {
    // Each run starts from the home's options for this server; entries in `env` then add to them
    // or override them.
    RunOptions options = home.options(server);
    for (const auto& [name, value] : env) options.env[name] = value;
    options.stdin_text = std::move(stdin_text);
    return home.run(server, args, std::move(options));
  }
  // One home serves every run of a test, so a file written by one run is there for the next. The
  // enrollment test relies on this for --reuse.
  ProgramHome home{kApiToken};
};

// Paging: the first page's next_cursor "p 2" is percent-encoded as p%202 in the second request,
// and the listing stops at the page whose next_cursor is null.
TEST_F(FleetProgram, TheRoadOfOneRequest) {
  TestServer server;
  server.route("GET", "/api/v1/agents?kind=telegraf&limit=1000",
               {reply(200, parse(R"({"items":[{"host_name":"web-01","kind":"telegraf","version":"1.30.1","health":"ok",
                   "sync":"in_sync","desired":{"revision":12},"applied":{"revision":12}}],"next_cursor":"p 2"})"))});
  server.route("GET", "/api/v1/agents?kind=telegraf&limit=1000&cursor=p%202",
               {reply(200, parse(R"({"items":[{"host_name":"db-1","kind":"telegraf","pending_approval":true}],
                   "next_cursor":null,"total":2})"))});
  ProgramRun table = run(server, {"agents", "--kind", "telegraf"});
  EXPECT_EQ(table.result.status, 0) << table.result.err;
  EXPECT_EQ(table.result.err, "");
  // Text mode shows a missing field as "-", revision 12 as r12, and pending_approval true as
  // pending-approval under FLAGS.
  EXPECT_EQ(table.result.out,
            "HOST    KIND      VERSION  HEALTH  SYNC     DESIRED  APPLIED  FLAGS\n"
            "web-01  telegraf  1.30.1   ok      in_sync  r12      r12      -\n"
            "db-1    telegraf  -        -       -        -        -        pending-approval\n");
  ASSERT_EQ(table.request_lines(),
            (std::vector<std::string>{"GET /api/v1/agents?kind=telegraf&limit=1000",
                                      "GET /api/v1/agents?kind=telegraf&limit=1000&cursor=p%202"}));
  // Every page request carries the API token as its bearer and a user agent beginning with
  // "quillctl/".
  for (const Json& request : table.requests) {
    EXPECT_EQ(TestServer::header(request, "authorization"), std::string("Bearer ") + kApiToken);
    EXPECT_EQ(TestServer::header(request, "user-agent").rfind("quillctl/", 0), 0u);
  }

  ProgramRun json = run(server, {"agents", "--kind", "telegraf", "--output", "json"});
  EXPECT_EQ(json.result.status, 0);
  // JSON mode prints one object: the items of both pages in order, with next_cursor and total
  // taken from the last page.
  EXPECT_EQ(parse(json.result.out), parse(R"({"items":[{"host_name":"web-01","kind":"telegraf","version":"1.30.1",
      "health":"ok","sync":"in_sync","desired":{"revision":12},"applied":{"revision":12}},
      {"host_name":"db-1","kind":"telegraf","pending_approval":true}],"next_cursor":null,"total":2})"));
  // Checks the printed layout itself, an indent of two spaces, beyond the value equality above.
  EXPECT_EQ(json.result.out.substr(0, 15), "{\n  \"items\": [\n");
}

// The worked requests of the fleet commands, as the server receives them:
// path and query, body (compact, keys sorted), content type and the
// idempotency key of a POST.
struct WorkedRequest {
  std::vector<std::string> args;
  // The request lines expected, in order, as method and path with query.
  std::vector<std::string> requests;
  std::string body;  // of the last request; empty for none
  // Fed to the program's standard input, for commands that read a value from it.
  std::string stdin_text = {};
};

class WorkedRequests : public FleetProgram {
 protected:
  // Host web-01 carries one agent of kind telegraf (tg-1) and one of kind elastic-agent (ea-1), so
  // --kind decides which agent id a command uses. The latest revision is 41. Each method also gets
  // a route on "/" whose reply carries items, number and state.
  WorkedRequests() {
    server.route("GET", "/api/v1/hosts/web-01",
                 {reply(200, parse(R"({"name":"web-01","agents":[{"id":"tg-1","kind":"telegraf"},
                     {"id":"ea-1","kind":"elastic-agent"}]})"))});
    server.route("GET", "/api/v1/spec/revisions/latest", {reply(200, parse(R"({"revision":41})"))});
    for (const char* method : {"GET", "POST", "PATCH", "DELETE"}) {
      server.route(method, "/", {reply(200, parse(R"({"items":[],"number":4,"state":"paused"})"))}, true);
    }
  }

  // For each case it checks status 0 and the exact request lines, then only the last request's
  // body. The content type must be JSON when that body is not empty.
  void expect_received(const std::vector<WorkedRequest>& cases) {
    for (const WorkedRequest& c : cases) {
      ProgramRun outcome = run(server, c.args, {}, c.stdin_text);
      EXPECT_EQ(outcome.result.status, 0) << ::testing::PrintToString(c.args) << outcome.result.err;
      EXPECT_EQ(outcome.request_lines(), c.requests) << ::testing::PrintToString(c.args);
      // A case that sent no request has no body or headers to check.
      if (outcome.requests.empty()) continue;
      const Json& last = outcome.requests.back();
      EXPECT_EQ(last["body"], c.body) << ::testing::PrintToString(c.args);
      if (!c.body.empty()) {
        EXPECT_EQ(TestServer::header(last, "content-type"), "application/json");
      }
      // Compares two booleans, so an idempotency key is required on a POST and refused on any
      // other method.
      EXPECT_EQ(!TestServer::header(last, "idempotency-key").empty(), last["method"] == "POST")
          << ::testing::PrintToString(c.args);
    }
  }

  TestServer server;
};

// Several rules of the encoding show here. A repeated --kind joins in the order given, e.g.
// vector,telegraf, with the comma as %2C. Query values encode a space as + while path segments use
// %20 ("web 01" becomes web%2001). host label keeps the last value of a repeated key (env=stage),
// splits at the first "=" (note=a=b) and turns "tier-" into null. --none sends owner null.
TEST_F(WorkedRequests, AgentsAndHosts) {
  expect_received({
      {{"agents"}, {"GET /api/v1/agents?limit=1000"}, ""},
      {{"agents", "--kind", "telegraf,vector", "--health", "degraded,failed"},
       {"GET /api/v1/agents?kind=telegraf%2Cvector&health=degraded%2Cfailed&limit=1000"},
       ""},
      {{"agents", "--kind", "vector", "--kind", "telegraf", "--sort", "-last_seen_at"},
       {"GET /api/v1/agents?kind=vector%2Ctelegraf&sort=-last_seen_at&limit=1000"},
       ""},
      {{"agents", "summary", "--by", "health,sync", "--kind", "telegraf"},
       {"GET /api/v1/agents/summary?group_by=health%2Csync&kind=telegraf"},
       ""},
      {{"-o", "json", "agents", "summary", "--by", "health"}, {"GET /api/v1/agents/summary?group_by=health"}, ""},
      {{"hosts", "--kind", "server", "--sort", "-last_seen_at"},
       {"GET /api/v1/hosts?kind=server&sort=-last_seen_at&limit=1000"},
       ""},
      {{"hosts", "--selector", "stage in (prod),!decommissioned"},
       {"GET /api/v1/hosts?selector=stage+in+%28prod%29%2C%21decommissioned&limit=1000"},
       ""},
      {{"host", "show", "web 01"},
       {"GET /api/v1/hosts/web%2001", "GET /api/v1/spec/revisions/latest/files?matches_host=web+01"},
       ""},
      {{"host", "label", "web-01", "env=prod", "tier-", "note=a=b", "env=stage"},
       {"PATCH /api/v1/hosts/web-01"},
       R"({"manual_labels":{"env":"stage","note":"a=b","tier":null}})"},
      {{"host", "owner", "--selector", "env=prod", "--none"},
       {"POST /api/v1/hosts/owner"},
       R"({"owner":null,"selector":"env=prod"})"},
      {{"host", "forget", "web-01"}, {"DELETE /api/v1/hosts/web-01"}, ""},
  });
}

// The host lookup comes first and the kind picks the agent: telegraf gives tg-1, elastic-agent
// gives ea-1, and diagnostics without --kind uses ea-1. "warn" becomes WARN for telegraf logs, but
// elastic-agent logs read components instead. approve keeps the last env=dev. "settings" becomes
// type SETTINGS, and --cpu adds "CPU" to additional_metrics.
TEST_F(WorkedRequests, AgentsPlacementsAndReleases) {
  expect_received({
      {{"agent", "config", "web-01", "--kind", "telegraf", "--served"},
       {"GET /api/v1/hosts/web-01", "GET /api/v1/agents/tg-1/config?which=served"},
       ""},
      {{"agent", "pipeline", "web-01", "--kind", "telegraf"},
       {"GET /api/v1/hosts/web-01", "GET /api/v1/agents/tg-1/pipeline?which=applied&measure=received&minutes=15"},
       ""},
      {{"agent", "logs", "web-01", "--kind", "telegraf", "--level", "warn"},
       {"GET /api/v1/hosts/web-01", "GET /api/v1/agents/tg-1/logs?level=WARN"},
       ""},
      {{"agent", "logs", "web-01", "--kind", "elastic-agent", "--level", "warn"},
       {"GET /api/v1/hosts/web-01", "GET /api/v1/agents/ea-1/components"},
       ""},
      {{"agent", "approve", "web-01", "--kind", "telegraf", "env=prod", "env=dev"},
       {"GET /api/v1/hosts/web-01", "POST /api/v1/agents/tg-1/approve"},
       R"({"labels":{"env":"dev"}})"},
      {{"agent", "action", "web-01", "--kind", "elastic-agent", "settings", "log_level=debug"},
       {"GET /api/v1/hosts/web-01", "POST /api/v1/agents/ea-1/actions"},
       R"({"data":{"log_level":"debug"},"type":"SETTINGS"})"},
      {{"agent", "release", "web-01", "--kind", "telegraf"},
       {"GET /api/v1/hosts/web-01", "DELETE /api/v1/agents/tg-1/quarantine"},
       ""},
      {{"agent", "diagnostics", "request", "web-01", "--cpu"},
       {"GET /api/v1/hosts/web-01", "POST /api/v1/agents/ea-1/actions"},
       R"({"data":{"additional_metrics":["CPU"]},"type":"REQUEST_DIAGNOSTICS"})"},
      {{"agent", "diagnostics", "list", "web-01"},
       {"GET /api/v1/hosts/web-01", "GET /api/v1/agents/ea-1/diagnostics"},
       ""},
      {{"placements"}, {"GET /api/v1/placements"}, ""},
      {{"releases"}, {"GET /api/v1/releases"}, ""},
  });
}

// Without --to, rollout start first reads the latest revision (41) and sends it as to_revision;
// with --to 12 it skips that read. The id "a/b c" is encoded as a%2Fb%20c in the path. A pause
// without --reason sends reason null.
TEST_F(WorkedRequests, Rollouts) {
  expect_received({
      {{"rollout", "list", "--state", "on hold"}, {"GET /api/v1/rollouts?state=on+hold&limit=1000"}, ""},
      {{"rollout", "show", "RO 4"}, {"GET /api/v1/rollouts/RO%204"}, ""},
      {{"rollout", "start", "vector"},
       {"GET /api/v1/spec/revisions/latest", "POST /api/v1/rollouts"},
       R"({"agent_kind":"vector","policy":null,"to_revision":41})"},
      {{"rollout", "start", "vector", "--to", "12", "--policy", "canary first"},
       {"POST /api/v1/rollouts"},
       R"({"agent_kind":"vector","policy":"canary first","to_revision":12})"},
      {{"rollout", "pause", "a/b c"}, {"POST /api/v1/rollouts/a%2Fb%20c/pause"}, R"({"reason":null})"},
      {{"rollout", "start-stage", "RO-4", "--reason", "hotfix"},
       {"POST /api/v1/rollouts/RO-4/start-stage"},
       R"({"reason":"hotfix"})"},
  });
}

// A selector pin sends env=prod as matchLabels with its kinds. An --agent pin resolves the host to
// ea-1 and sends agent_id without selector or kinds. secret set reads the value from standard
// input without its trailing "\r\n". disable turns "007" into version 7 and sends "{}". --unset
// becomes unset=true, and "db/pass" becomes db%2Fpass.
TEST_F(WorkedRequests, PinsAndSecrets) {
  expect_received({
      {{"pin", "list"}, {"GET /api/v1/pins"}, ""},
      {{"pin", "create", "--revision", "12", "--selector", "env=prod", "--kind", "telegraf", "--reason", "freeze"},
       {"POST /api/v1/pins"},
       R"({"agent_kinds":["telegraf"],"expires_at":null,"reason":"freeze","revision":12,"selector":{"matchLabels":{"env":"prod"}},"starts_at":null})"},
      {{"pin", "create", "--revision", "12", "--agent", "web-01", "--kind", "elastic-agent", "--reason", "r"},
       {"GET /api/v1/hosts/web-01", "POST /api/v1/pins"},
       R"({"agent_id":"ea-1","expires_at":null,"reason":"r","revision":12,"starts_at":null})"},
      {{"pin", "delete", "p 1"}, {"DELETE /api/v1/pins/p%201"}, ""},
      {{"secret", "list", "--owner", "team a", "--unset"}, {"GET /api/v1/secrets?owner=team+a&unset=true"}, ""},
      {{"secret", "show", "db/pass"}, {"GET /api/v1/secrets/db%2Fpass"}, ""},
      {{"secret", "set", "db pass", "-m", "rotate"},
       {"POST /api/v1/secrets/db%20pass/versions"},
       R"({"comment":"rotate","value":"s3cret"})",
       "s3cret\r\n"},
      {{"secret", "disable", "db", "007"}, {"POST /api/v1/secrets/db/versions/7/disable"}, "{}"},
      {{"secret", "deliveries", "db"}, {"GET /api/v1/secrets/db/deliveries?limit=1000"}, ""},
  });
}

// The host has only one agent, a vector v-1, so no --kind is given. forget gets a 204 with an
// empty body, yet JSON mode prints a message and ok true. revoke-credential posts "{}".
TEST_F(FleetProgram, ConfirmationsInBothModes) {
  TestServer server;
  server.route("GET", "/api/v1/hosts/web-01", {reply(200, parse(R"({"agents":[{"id":"v-1","kind":"vector"}]})"))});
  server.route("POST", "/api/v1/agents/v-1/quarantine", {reply(200, parse(R"({"quarantined":true})"))});
  server.route("DELETE", "/api/v1/agents/v-1", {text_reply(204, "")});
  server.route("POST", "/api/v1/agents/v-1/revoke-credential", {reply(200, parse("{}"))});
  ProgramRun quarantine = run(server, {"agent", "quarantine", "web-01", "--reason", "leak"});
  EXPECT_EQ(quarantine.result.out, "quarantined vector agent on web-01\n");
  EXPECT_EQ(quarantine.requests.back()["body"], R"({"reason":"leak"})");
  ProgramRun forget = run(server, {"--output", "json", "agent", "forget", "web-01"});
  EXPECT_EQ(forget.result.status, 0) << forget.result.err;
  EXPECT_EQ(forget.result.out, "{\n  \"message\": \"forgot the vector agent on web-01\",\n  \"ok\": true\n}\n");
  ProgramRun revoke = run(server, {"agent", "revoke-credential", "web-01"});
  EXPECT_EQ(revoke.result.out, "revoked the credential of the vector agent on web-01\n");
  EXPECT_EQ(revoke.requests.back()["body"], "{}");
}

// Statuses traced below: 0 for a completed rollout; 3 for a halted or aborted one and for a 409
// conflict; 1 for a 404; 2 for a usage error, which stops the command before any request.
TEST_F(FleetProgram, ExitStatuses) {
  TestServer server;
  server.route("GET", "/api/v1/rollouts/done", {reply(200, parse(R"({"number":1,"state":"completed","stages":[]})"))});
  server.route("GET", "/api/v1/rollouts/stopped",
               {reply(200, parse(R"({"number":2,"state":"halted","halt_reason":"5xx"})"))});
  server.route("GET", "/api/v1/rollouts/gone", {reply(200, parse(R"({"number":3,"state":"aborted"})"))});
  server.route("POST", "/api/v1/rollouts/busy/advance",
               {reply(409, parse(R"({"code":"conflict","title":"Rollout is paused","detail":"resume it first"})"))});
  server.route("GET", "/api/v1/rollouts/missing",
               {reply(404, parse(R"({"code":"not_found","title":"No such rollout"})"))});

  ProgramRun done = run(server, {"rollout", "wait", "done"});
  EXPECT_EQ(done.result.status, 0);
  // Rollout number 1 is shown as RO-1, and its final state goes to standard error, while the
  // details go to standard output.
  EXPECT_EQ(done.result.err, "RO-1 completed\n");
  EXPECT_EQ(done.result.out.substr(0, 34), "rollout:     RO-1 -\nstate:       c");

  ProgramRun halted = run(server, {"rollout", "wait", "stopped"});
  EXPECT_EQ(halted.result.status, 3);
  EXPECT_EQ(halted.result.err, "RO-2 halted\n");
  // A halted rollout shows its halt_reason after its state.
  EXPECT_NE(halted.result.out.find("state:       halted: 5xx\n"), std::string::npos) << halted.result.out;

  ProgramRun aborted = run(server, {"rollout", "wait", "gone", "-o", "json"});
  EXPECT_EQ(aborted.result.status, 3);
  EXPECT_EQ(parse(aborted.result.out), parse(R"({"number":3,"state":"aborted"})"));
  // The rollout is already aborted on the first read, so wait sends only that one request and
  // prints the reply as it is.
  EXPECT_EQ(aborted.request_lines(), std::vector<std::string>{"GET /api/v1/rollouts/gone"});

  ProgramRun conflict = run(server, {"-o", "json", "rollout", "advance", "busy"});
  EXPECT_EQ(conflict.result.status, 3);
  // In JSON mode the server's problem body goes to standard output while the error line goes to
  // standard error.
  EXPECT_EQ(parse(conflict.result.out),
            parse(R"({"code":"conflict","title":"Rollout is paused","detail":"resume it first"})"));
  EXPECT_NE(conflict.result.err.find("error: "), std::string::npos);

  ProgramRun missing = run(server, {"rollout", "show", "missing"});
  EXPECT_EQ(missing.result.status, 1);
  EXPECT_EQ(missing.result.out, "");

  ProgramRun usage = run(server, {"pin", "create", "--revision", "1", "--reason", "r", "--selector", "env=prod"});
  EXPECT_EQ(usage.result.status, 2);
  EXPECT_EQ(usage.result.err, "error: a selector pin needs --kind\n");
  EXPECT_TRUE(usage.requests.empty());

  // Options of "agents" placed before its subcommand "summary" are a parse error (2). The same
  // holds for the global --output in that position, checked next.
  ProgramRun parse_error = run(server, {"agents", "--kind", "vector", "summary", "--by", "health"});
  EXPECT_EQ(parse_error.result.status, 2);
  EXPECT_TRUE(parse_error.requests.empty());
  ProgramRun global_after = run(server, {"agents", "--output", "json", "summary", "--by", "health"});
  EXPECT_EQ(global_after.result.status, 2);

  ProgramRun bare = run(server, {"agent", "diagnostics"});
  EXPECT_EQ(bare.result.status, 2);
  // A bare "agent diagnostics" prints its help to standard error with status 2.
  EXPECT_EQ(bare.result.err.rfind("Elastic Agent diagnostics bundles\n", 0), 0u) << bare.result.err;
}

// A success reply that is not the list the command reads (a captive
// portal's page, JSON cut short), on the first page or a later one, ends
// the command with status 1 and nothing on standard output.
TEST_F(FleetProgram, AReplyThatIsNotTheListFailsAndPrintsNothing) {
  TestServer server;
  const std::string portal = "<html><body>Sign in to the guest network</body></html>";
  // The hosts and secrets routes answer with an HTML page, the agents route with JSON cut short,
  // and the vector listing with a valid first page whose cursor leads to the HTML page.
  server.route("GET", "/api/v1/hosts?limit=1000", {text_reply(200, portal)});
  server.route("GET", "/api/v1/agents?limit=1000",
               {text_reply(200, R"({"items": [{"host_name": "web-01"}, {"host_na)")});
  server.route("GET", "/api/v1/secrets", {text_reply(200, portal)});
  server.route("GET", "/api/v1/agents?kind=vector&limit=1000",
               {reply(200, parse(R"({"items":[{"host_name":"v-1"}],"next_cursor":"2"})"))});
  server.route("GET", "/api/v1/agents?kind=vector&limit=1000&cursor=2", {text_reply(200, portal)});
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Each error is the request line, this text, then the parser's message with its line and column.
  const std::string not_json = ": the server's reply is not JSON: ";
  const std::string hosts = "GET /api/v1/hosts?limit=1000" + not_json + "expected value at line 1 column 1";
  const std::string later_page =
      "GET /api/v1/agents?kind=vector&limit=1000&cursor=2" + not_json + "expected value at line 1 column 1";
  const std::vector<Case> cases = {
      {{"hosts"}, hosts},
      {{"-o", "json", "hosts"}, hosts},
      {{"agents"}, "GET /api/v1/agents?limit=1000" + not_json + "EOF while parsing a string at line 1 column 45"},
      {{"secret", "list"}, "GET /api/v1/secrets" + not_json + "expected value at line 1 column 1"},
      {{"agents", "--kind", "vector"}, later_page},
      {{"-o", "json", "agents", "--kind", "vector"}, later_page},
  };
  // Even when the first page parsed, nothing reaches standard output: the later page's failure
  // leaves out empty in both modes.
  for (const Case& c : cases) {
    ProgramRun outcome = run(server, c.args);
    EXPECT_EQ(outcome.result.status, 1) << ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.result.out, "") << ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.result.err, "error: " + c.error + "\n") << ::testing::PrintToString(c.args);
  }
}

// The server's file_name "../../bundle-a1.zip" is written as bundle-a1.zip in the home directory.
// The 9 bytes are the length of "PK-bundle", and the mode is 0600.
TEST_F(FleetProgram, DiagnosticsBundleIsWrittenPrivately) {
  TestServer server;
  server.route("GET", "/api/v1/hosts/web-01",
               {reply(200, parse(R"({"agents":[{"id":"ea-1","kind":"elastic-agent"}]})"))});
  server.route("GET", "/api/v1/agents/ea-1/diagnostics",
               {reply(200, parse(R"({"items":[{"action_id":"a1","file_name":"../../bundle-a1.zip"}]})"))});
  server.route("GET", "/api/v1/agents/ea-1/diagnostics/a1/bundle", {text_reply(200, "PK-bundle")});
  ProgramRun outcome = run(server, {"agent", "diagnostics", "download", "web-01", "a1"});
  EXPECT_EQ(outcome.result.status, 0) << outcome.result.err;
  const fs::path file = home.path() / "bundle-a1.zip";
  EXPECT_EQ(outcome.result.out, "wrote " + file.string() + " (9 bytes)\n");
  EXPECT_EQ(platform::testing::read_file(file), "PK-bundle");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The agent listener asks for a client certificate; the enrollment presents
// the one it is given, carries the enrollment token as its bearer and never
// the API token.
TEST_F(FleetProgram, EnrollmentTalksToTheAgentListener) {
  TestServer api;
  // A TLS listener that asks for a client certificate. Its config route answers 401 the first time
  // and 200 after that.
  TestServer listener(TestServer::Options{.tls = true, .ask_client_cert = true});
  listener.route("POST", "/agent/v1/telegraf/enroll",
                 {reply(201, parse(R"({"instance_id":"in-7","token":"tok-new","pending_approval":true})"))});
  listener.route("GET", "/agent/v1/telegraf/config",
                 {reply(401, parse(R"({"title":"refused"})")), reply(200, parse(R"({"content":"x"})"))});
  // The expected path is absolute under the home, while --out passes the relative
  // etc/qm/telegraf.env.
  const std::string out = (home.path() / "etc" / "qm" / "telegraf.env").string();
  const std::vector<std::string> args = {"agent",
                                         "enroll",
                                         "telegraf",
                                         "--agent-url",
                                         listener.url() + "/",
                                         "--cert",
                                         test_pki().client_cert.string(),
                                         "--key",
                                         test_pki().client_key.string(),
                                         "--out",
                                         "etc/qm/telegraf.env",
                                         "--hostname",
                                         "web-01",
                                         "--reuse"};
  // The enrollment token comes from QUILLMESH_ENROLLMENT_TOKEN rather than from --token.
  ProgramRun first = run(api, args, {{"QUILLMESH_ENROLLMENT_TOKEN", "qmn_enroll"}});
  EXPECT_EQ(first.result.status, 0) << first.result.err;
  EXPECT_EQ(first.result.out, "enrolled web-01 as in-7 (pending approval); wrote " + out + "\n");
  EXPECT_TRUE(first.requests.empty());  // nothing reached the management API
  std::vector<Json> received = listener.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["path"], "/agent/v1/telegraf/enroll");
  EXPECT_EQ(received[0]["client_cn"], "test-agent");
  EXPECT_EQ(TestServer::header(received[0], "authorization"), "Bearer qmn_enroll");
  EXPECT_EQ(TestServer::header(received[0], "accept"), "application/json");
  // Unlike the management API's POSTs, the enroll POST carries no idempotency key.
  EXPECT_EQ(TestServer::header(received[0], "idempotency-key"), "");
  Json body = parse(received[0]["body"].get<std::string>());
  EXPECT_EQ(body["hostname"], "web-01");
  EXPECT_EQ(body["os"], platform::build_os_name());
  EXPECT_EQ(body["arch"], platform::build_arch_name());
  EXPECT_EQ(body["tls_cert"], test_pki().client_cert.string());
  // The reply has no "env", so the file holds the two lines built from "token" and "instance_id".
  EXPECT_EQ(platform::testing::read_file(out), "TELEGRAF_CONTROLLER_TOKEN=tok-new\nQUILLMESH_INSTANCE_ID=in-7\n");
  struct stat info {};
  ASSERT_EQ(::stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Again, with no server or API token configured and the listener named by
  // QUILLCTL_AGENT_URL: the listener refuses the written token (401), so it
  // enrolls again; the third time it accepts it and the file is kept.
  RunOptions bare = home.options(api);
  bare.env.erase("QUILLCTL_SERVER");
  bare.env.erase("QUILLCTL_TOKEN");
  bare.env["QUILLCTL_AGENT_URL"] = listener.url();
  bare.env["QUILLMESH_ENROLLMENT_TOKEN"] = "qmn_enroll";
  std::vector<std::string> without_url = args;
  // Removes elements 3 and 4, "--agent-url" and its URL, so the listener can only come from
  // QUILLCTL_AGENT_URL.
  without_url.erase(without_url.begin() + 3, without_url.begin() + 5);  // --agent-url URL
  ProgramRun second = home.run(api, without_url, bare);
  EXPECT_EQ(second.result.status, 0) << second.result.err;
  EXPECT_TRUE(second.requests.empty());  // nothing reached the management API
  EXPECT_EQ(second.result.out, "enrolled web-01 as in-7 (pending approval); wrote " + out + "\n");
  std::vector<std::string> in_json = args;
  in_json.insert(in_json.begin(), {"-o", "json"});
  // The third run finds the listener accepting the file's token (its second config reply is 200),
  // so it enrolls no more and keeps the file.
  ProgramRun third = run(api, in_json, {{"QUILLMESH_ENROLLMENT_TOKEN", "qmn_enroll"}});
  EXPECT_EQ(third.result.status, 0) << third.result.err;
  EXPECT_EQ(third.result.out, "web-01 is still enrolled; kept " + out + "\n");
  received = listener.requests();
  // The four requests: the first enroll; then the second run's config check with tok-new, refused
  // with 401, and its new enroll; then the third run's config check, answered 200.
  ASSERT_EQ(received.size(), 4u);
  EXPECT_EQ(received[1]["path"], "/agent/v1/telegraf/config");
  EXPECT_EQ(TestServer::header(received[1], "authorization"), "Bearer tok-new");
  EXPECT_EQ(received[2]["path"], "/agent/v1/telegraf/enroll");
  EXPECT_EQ(received[3]["path"], "/agent/v1/telegraf/config");
  // Every request carries exactly one authorization header, and none contains the API token
  // anywhere.
  for (const Json& request : received) {
    int authorizations = 0;
    for (const Json& header : request["headers"]) authorizations += header[0] == "authorization";
    EXPECT_EQ(authorizations, 1);
    EXPECT_EQ(request.dump().find(kApiToken), std::string::npos);
  }
}

TEST_F(FleetProgram, EnrollmentWithTheServersOwnListener) {
  // Without --agent-url the listener is the server (its port is not 8443),
  // still without the API token; JSON mode keeps the credential out of the
  // output once it is in the file.
  TestServer server;
  server.route("POST", "/agent/v1/helper/enroll", {reply(200, parse(R"({"instance_id":"h-1","token":"tok-h"})"))});
  ProgramRun outcome = run(server, {"-o", "json", "agent", "enroll", "helper", "--token", "qmn_h", "--out",
                                    "helper.env", "--hostname", "h"});
  EXPECT_EQ(outcome.result.status, 0) << outcome.result.err;
  // The file holds the helper token while the printed reply shows only "<redacted>".
  EXPECT_EQ(parse(outcome.result.out), parse(R"({"instance_id":"h-1","token":"<redacted>"})"));
  EXPECT_EQ(platform::testing::read_file(home.path() / "helper.env"),
            "QUILLMESH_SERVER_URL=" + server.url() + "\nQUILLMESH_HELPER_TOKEN=tok-h\nQUILLMESH_INSTANCE_ID=h-1\n");
  ASSERT_EQ(outcome.requests.size(), 1u);
  EXPECT_EQ(TestServer::header(outcome.requests[0], "authorization"), "Bearer qmn_h");
  // No --cert was given, so no client certificate was presented.
  EXPECT_EQ(outcome.requests[0]["client_cn"], nullptr);

  // vector without --out fails as a usage error (2) before any request.
  ProgramRun vector = run(server, {"agent", "enroll", "vector", "--token", "t"});
  EXPECT_EQ(vector.result.status, 2);
  EXPECT_EQ(vector.result.err,
            "error: Vector on Windows: pass --out FILE for its bootstrap, or use the Windows installer\n");
  EXPECT_TRUE(vector.requests.empty());

  // --cert without --key is a usage error, and the message names the missing --key option.
  ProgramRun missing = run(server, {"agent", "enroll", "telegraf", "--cert", "c.pem", "--token", "t"});
  EXPECT_EQ(missing.result.status, 2);
  EXPECT_NE(missing.result.err.find("--key <KEY>"), std::string::npos) << missing.result.err;
}

}  // namespace
}  // namespace qm::commands
