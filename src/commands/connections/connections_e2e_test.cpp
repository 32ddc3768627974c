// `quillctl connection` and `quillctl inventory` run as a program against
// the loopback HTTPS test server: the requests that arrive, what the
// program prints and its exit status.
#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "core/json.h"

namespace qm::commands {
namespace {

using api::testing::ProgramHome;
using api::testing::ProgramRun;
using api::testing::reply;
using api::testing::RunOptions;
using api::testing::RunResult;
using api::testing::TestServer;
using core::Json;

// Each run builds its options from the home directory and the test server. Requests accumulate on
// `server` across every run in one test.
class ConnectionsProgram : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args, std::string stdin_text = {}) {
    RunOptions options = home.options(server);
    options.stdin_text = std::move(stdin_text);
    return home.run(server, args, std::move(options)).result;
  }
  void write(const std::string& name, const std::string& contents) { home.write(name, contents); }
  // "METHOD path" of every request that arrived.
  std::vector<std::string> request_lines() const { return ProgramRun{{}, server.requests()}.request_lines(); }

  ProgramHome home;
  TestServer server;
};

// A run whose state is "held"; commands that end on it are expected to exit with status 3.
const Json kHeldRunReply = Json{{"id", "run-2"},
                                {"state", "held"},
                                {"exceeded", {"max_hosts_changed"}},
                                {"approver", "team:infra"},
                                {"effect", {{"hosts_changed", 40}}}};

TEST_F(ConnectionsProgram, ListShowCreateAndDelete) {
  server.route("GET", "/api/v1/connections",
               {reply(200, Json{{"items",
                                 {{{"name", "ldap"},
                                   {"kind", "directory"},
                                   {"label_keys", {"team"}},
                                   {"enabled", true},
                                   {"held_run", kHeldRunReply}}}}})});
  RunResult list = run({"connection", "list"});
  EXPECT_EQ(list.status, 0) << list.err;
  // HELD is "yes" because held_run is an object, and LAST RUN is "-" because there is no last_run.
  EXPECT_EQ(list.out,
            "NAME  KIND       KEYS  ENABLED  LAST RUN  HELD\n"
            "ldap  directory  team  yes      -         yes\n");

  server.route("POST", "/api/v1/connections", {reply(201, Json{{"name", "ldap"}})});
  write("ldap.json", "{\"name\": \"ldap\", \"kind\": \"directory\"}\n");
  RunResult created = run({"connection", "create", "ldap.json"});
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(created.out, "created connection ldap\n");

  // A connection name containing a slash is sent as one path segment with the slash
  // percent-encoded.
  server.route("DELETE", "/api/v1/connections/ldap%2Fold", {reply(200, Json{{"deleted", true}})});
  RunResult deleted = run({"connection", "delete", "ldap/old", "-o", "json"});
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_EQ(deleted.out, "{\n  \"ok\": true\n}\n");

  EXPECT_EQ(request_lines(), (std::vector<std::string>{"GET /api/v1/connections", "POST /api/v1/connections",
                                                       "DELETE /api/v1/connections/ldap%2Fold"}));
  // The second request is the POST. Its body is the file's JSON re-serialized compactly with
  // sorted keys, and it carries a 36-character idempotency key.
  const Json post = server.requests()[1];
  EXPECT_EQ(post["body"], R"({"kind":"directory","name":"ldap"})");
  EXPECT_EQ(TestServer::header(post, "content-type"), "application/json");
  EXPECT_EQ(TestServer::header(post, "authorization"), "Bearer qmk_test");
  EXPECT_EQ(TestServer::header(post, "idempotency-key").size(), 36u);
}

// The run starts an operation (202). The program polls the operation until it succeeds and then
// fetches the newest run with limit=1. A held run makes the exit status 3, and stderr shows the
// progress 0.25 as 25%.
TEST_F(ConnectionsProgram, RunFollowsItsOperationAndEndsHeld) {
  server.route(
      "POST", "/api/v1/connections/ldap/run",
      {reply(202, Json{{"id", "op-1"}, {"kind", "connection_run"}, {"state", "running"}, {"progress", 0.25}})});
  server.route("GET", "/api/v1/operations/op-1", {reply(200, Json{{"id", "op-1"}, {"state", "succeeded"}})});
  server.route("GET", "/api/v1/connections/ldap/runs?limit=1", {reply(200, Json{{"items", {kHeldRunReply}}})});
  RunResult run_result = run({"connection", "run", "ldap", "-o", "json"});
  EXPECT_EQ(run_result.status, 3) << run_result.err;
  EXPECT_EQ(run_result.err, "connection_run running: 25%\n");
  EXPECT_EQ(run_result.out, core::to_pretty_json(kHeldRunReply) + "\n");
  EXPECT_EQ(request_lines(),
            (std::vector<std::string>{"POST /api/v1/connections/ldap/run", "GET /api/v1/operations/op-1",
                                      "GET /api/v1/connections/ldap/runs?limit=1"}));
  EXPECT_EQ(server.requests()[0]["body"], "{}");

  // With --no-wait only the POST is sent and the operation id is printed. That is the fourth
  // request overall after the three of the first run.
  RunResult no_wait = run({"--no-wait", "connection", "run", "ldap"});
  EXPECT_EQ(no_wait.status, 0) << no_wait.err;
  EXPECT_EQ(no_wait.out, "op-1\n");
  EXPECT_EQ(no_wait.err, "");
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(ConnectionsProgram, InventoryPushAndRecords) {
  server.route("POST", "/api/v1/connections/cmdb/push?dry_run=true",
               {reply(200, Json{{"effect", {{"records", 2}}}, {"exceeded", {"max_records"}}, {"approver", "ana"}})});
  // The extension's mixed case still selects text/csv, and the file is sent as the body unchanged.
  write("hosts.Csv", "key,host\nsrv-1,db1\nsrv-2,db2\n");
  RunResult dry = run({"inventory", "push", "cmdb", "hosts.Csv", "--dry-run"});
  // A non-empty `exceeded` in the dry-run reply makes the status 3.
  EXPECT_EQ(dry.status, 3) << dry.err;
  EXPECT_EQ(dry.out.substr(dry.out.find("would")), "would be held: exceeds max_records (decided by ana)\n");
  Json push = server.requests().at(0);
  EXPECT_EQ(push["body"], "key,host\nsrv-1,db1\nsrv-2,db2\n");
  EXPECT_EQ(TestServer::header(push, "content-type"), "text/csv");

  // A real push answered with a held run exits 3 too. The .json file is sent as application/json.
  server.route("POST", "/api/v1/connections/cmdb/push", {reply(200, kHeldRunReply)});
  write("hosts.json", "[]");
  RunResult held = run({"-o", "json", "inventory", "push", "cmdb", "hosts.json"});
  EXPECT_EQ(held.status, 3) << held.err;
  EXPECT_EQ(held.out, core::to_pretty_json(kHeldRunReply) + "\n");
  EXPECT_EQ(TestServer::header(server.requests().at(1), "content-type"), "application/json");

  // --missing adds missing=true to the query. Absent members show as dashes.
  server.route("GET", "/api/v1/connections/cmdb/records?missing=true",
               {reply(200, Json{{"items", {{{"key", "srv-9"}, {"host", "ghost"}}}}})});
  RunResult records = run({"inventory", "records", "cmdb", "--missing"});
  EXPECT_EQ(records.status, 0) << records.err;
  EXPECT_EQ(records.out, "KEY    HOST   LABELS  AGENTS  LAST SEEN\nsrv-9  ghost  -       -       -\n");
}

TEST_F(ConnectionsProgram, CloudFlowsFromStandardInputAndTheCheckStatus) {
  server.route("POST", "/api/v1/connections/grafana-cloud/discover", {reply(200, Json{{"endpoints", 2}})});
  // "-" reads the JSON from standard input, and the body is sent re-serialized compactly.
  RunResult discover = run({"connection", "cloud-discover", "-"}, "{\"cap\": \"glc_x\"}\n");
  EXPECT_EQ(discover.status, 0) << discover.err;
  EXPECT_EQ(discover.out, "{\n  \"endpoints\": 2\n}\n");
  EXPECT_EQ(server.requests().at(0)["body"], R"({"cap":"glc_x"})");

  // Empty standard input fails locally with status 1, and no request is sent, so the count stays
  // at one.
  RunResult empty = run({"connection", "cloud-discover", "-"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "error: expected Cloud discovery JSON on stdin\n");
  EXPECT_EQ(server.requests().size(), 1u);

  // The usage id's slash is percent-encoded, and the trailing argument goes into the body as
  // "signal". A "failed" status gives exit status 3 while the fields are still printed.
  server.route("POST", "/api/v1/connections/gc/grafana-cloud/usages/layers%2Fweb/check",
               {reply(200, Json{{"status", "failed"}, {"checked_at", "2024-05-01T10:00:00Z"}, {"version", "v3"}})});
  RunResult check = run({"connection", "cloud-check", "gc", "layers/web", "logs"});
  EXPECT_EQ(check.status, 3) << check.err;
  EXPECT_EQ(check.out, "status:  failed\nchecked: 2024-05-01T10:00:00Z\nversion: v3\n");
  EXPECT_EQ(server.requests().at(1)["body"], R"({"signal":"logs"})");
}

TEST_F(ConnectionsProgram, UsageAndApiErrors) {
  // A group called without a subcommand prints its help to stderr and exits 2.
  RunResult bare = run({"connection"});
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_EQ(bare.err.rfind("Connections to outside systems that write labels\n\nUsage: quillctl connection", 0), 0u)
      << bare.err;

  RunResult only_global = run({"connection", "--context", "lab"});
  EXPECT_EQ(only_global.status, 2);
  EXPECT_EQ(only_global.err.rfind("error: 'quillctl connection' requires a subcommand but one was not provided", 0), 0u)
      << only_global.err;

  RunResult bare_inventory = run({"inventory"});
  EXPECT_EQ(bare_inventory.status, 2);
  EXPECT_EQ(bare_inventory.err.rfind("Inventory records pushed to an inventory connection\n\n", 0), 0u);

  // A missing input file fails with status 1 and the OS error text before any request is made.
  RunResult missing = run({"connection", "create", "nope.json"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "error: " + (home.path() / "nope.json").string() + ": No such file or directory (os error 2)\n");
  EXPECT_TRUE(server.requests().empty());

  const Json conflict = Json{{"code", "run_not_held"}, {"title", "Run is not held"}};
  server.route("POST", "/api/v1/connections/ldap/runs/run-2/apply", {reply(409, conflict)});
  // A 409 answer in JSON mode prints the server's error body to stdout and an "error: " line to
  // stderr, and exits 3.
  RunResult apply = run({"connection", "apply", "ldap", "run-2", "--output", "json"});
  EXPECT_EQ(apply.status, 3);
  EXPECT_EQ(apply.out, core::to_pretty_json(conflict) + "\n");
  EXPECT_EQ(apply.err.rfind("error: ", 0), 0u);

  RunResult not_found = run({"connection", "show", "gone"});
  EXPECT_EQ(not_found.status, 1);
  EXPECT_EQ(not_found.out, "");
}

}  // namespace
}  // namespace qm::commands
