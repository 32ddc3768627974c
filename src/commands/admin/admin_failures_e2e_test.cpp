// The administration commands run as the program, against the loopback
// HTTPS test server, where a run must not go wrong twice: secrets shown once
// and never minted twice, the exit statuses of failed runs with their
// messages, and a provider list changed while it was being replaced.
#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "core/json.h"

namespace qm::commands {
namespace {

using api::testing::ProgramHome;
using api::testing::ProgramRun;
using api::testing::reply;
using api::testing::TestServer;
using core::Json;

constexpr const char* kTeamId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Shorthand for the reply bodies below.
Json parse_json(const std::string& text) { return Json::parse(text); }

class AdminFailures : public ::testing::Test {
 protected:
  // Only `assistant providers set` reads a file that exists; the trust-anchor case asks for a
  // missing one.
  AdminFailures() { home.write("providers.json", R"([{"name": "main"}])"); }

  ProgramHome home;
};

// Secrets shown once: the token alone on standard output, the notice (and
// the install snippet) on standard error, nothing on standard error in JSON
// mode; the POST carries no idempotency key and is not repeated.
TEST_F(AdminFailures, SecretsAreShownOnceOnStandardOutput) {
  TestServer server;
  server.route("GET", "/api/v1/service-accounts",
               {reply(200, parse_json(R"({"items":[{"name":"robot","id":"sa1"}]})"))});
  // Each secret-minting route replies 201 with the token, and these cases check that the program
  // prints it once.
  server.route("POST", "/api/v1/tokens", {reply(201, parse_json(R"({"token":"qmt_s3cret","name":"ci","id":"tk1"})"))});
  server.route("POST", "/api/v1/enrollment-tokens",
               {reply(201, parse_json(R"({"token":"qme_s3cret","name":"edge","id":"et9"})"))});

  // --service-account robot is resolved by name to sa1 through the list before the POST.
  ProgramRun token = home.run(server, {"token", "create", "ci", "--service-account", "robot", "--role", "viewer"});
  EXPECT_EQ(token.result.status, 0) << token.result.err;
  EXPECT_EQ(token.result.out, "qmt_s3cret\n");
  EXPECT_EQ(token.result.err, "token ci (tk1): shown once, store it now\n");
  ASSERT_EQ(token.request_lines(), (std::vector<std::string>{"GET /api/v1/service-accounts", "POST /api/v1/tokens"}));
  EXPECT_EQ(token.requests[1]["body"],
            R"({"expires_at":null,"name":"ci","roles":["viewer"],"service_account_id":"sa1"})");
  EXPECT_EQ(TestServer::header(token.requests[1], "idempotency-key"), "");

  // JSON mode prints the whole reply, keys sorted and indented, with the token among them, and
  // nothing on standard error.
  ProgramRun token_json = home.run(server, {"-o", "json", "token", "create", "ci"});
  EXPECT_EQ(token_json.result.out, "{\n  \"id\": \"tk1\",\n  \"name\": \"ci\",\n  \"token\": \"qmt_s3cret\"\n}\n");
  EXPECT_EQ(token_json.result.err, "");

  ProgramRun enrollment =
      home.run(server, {"enrollment-token", "create", "edge", "--kind", "telegraf", "--label", "env=prod"});
  EXPECT_EQ(enrollment.result.status, 0) << enrollment.result.err;
  EXPECT_EQ(enrollment.result.out, "qme_s3cret\n");
  // The install snippet on standard error embeds this server's URL in both the enroll and the
  // service lines.
  const std::string url = server.url();
  EXPECT_EQ(enrollment.result.err,
            "enrollment token edge (et9): shown once\n"
            "\n"
            "read -rsp 'Enrollment token: ' QUILLMESH_ENROLLMENT_TOKEN && echo && export QUILLMESH_ENROLLMENT_TOKEN\n"
            "# enroll (once per machine):\n"
            "sudo --preserve-env=QUILLMESH_ENROLLMENT_TOKEN quillctl agent enroll telegraf --agent-url " +
                url +
                " --out /etc/telegraf/quillmesh.env\n"
                "# service:\n"
                "telegraf --config " +
                url +
                "/agent/v1/telegraf/config --config-url-watch-interval 1m "
                "--config-url-retry-attempts -1\n"
                "\n");
  // No lookup is made: --kind and --label go into the body as given, and unset options are sent as
  // null or false.
  ASSERT_EQ(enrollment.request_lines(), std::vector<std::string>{"POST /api/v1/enrollment-tokens"});
  EXPECT_EQ(enrollment.requests[0]["body"],
            R"({"agent_kind":"telegraf","expires_at":null,"host_kind":null,"labels":{"env":"prod"},)"
            R"("max_uses":null,"mode":null,"name":"edge","owner":null,"requires_approval":false})");
  EXPECT_EQ(TestServer::header(enrollment.requests[0], "idempotency-key"), "");

  ProgramRun enrollment_json =
      home.run(server, {"enrollment-token", "create", "edge", "--kind", "vector", "-o", "json"});
  const Json printed = parse_json(enrollment_json.result.out);
  EXPECT_EQ(printed["token"], "qme_s3cret");
  // rfind with position 0 tests that the install text starts with the read prompt.
  EXPECT_EQ(printed["install"].get<std::string>().rfind("read -rsp 'Enrollment token: '", 0), 0u);
  EXPECT_EQ(enrollment_json.result.err, "");

  // A server that is unavailable gets one request, never a second that could
  // mint a second token.
  TestServer busy;
  // Even with retry-after 0, the 503 ends the run with status 1 after one request.
  busy.route("POST", "/api/v1/tokens", {reply(503, parse_json(R"({"title":"Unavailable"})"), {{"retry-after", "0"}})});
  busy.route("POST", "/api/v1/enrollment-tokens", {reply(503, parse_json(R"({"title":"Unavailable"})"))});
  ProgramRun lost = home.run(busy, {"token", "create", "ci"});
  EXPECT_EQ(lost.result.status, 1);
  EXPECT_EQ(lost.requests.size(), 1u);
  ProgramRun lost_enrollment = home.run(busy, {"enrollment-token", "create", "edge", "--kind", "vector"});
  EXPECT_EQ(lost_enrollment.result.status, 1);
  EXPECT_EQ(lost_enrollment.requests.size(), 1u);
}

// The status is 3 for errors the server reported with a code (409, and the 412 below), 1 for the
// 404, a name not found and an unreadable file, and 2 for ambiguous or malformed arguments.
TEST_F(AdminFailures, ExitStatuses) {
  TestServer server;
  server.route("GET", "/api/v1/teams?limit=1000", {reply(200, parse_json(R"({"items":[{"slug":"ops","id":"t1"}]})"))});
  server.route("GET", "/api/v1/users?q=bo&limit=1000",
               {reply(200, parse_json(R"({"items":[{"subject":"bo","id":"u1"},{"email":"BO","id":"u2"}]})"))});
  server.route("POST", "/api/v1/teams",
               {reply(409, parse_json(R"({"code":"conflict","title":"Conflict","detail":"team ops exists"})"))});
  server.route("GET", std::string("/api/v1/teams/") + kTeamId, {reply(404, parse_json(R"({"title":"Not Found"})"))});
  // requests is the number of requests the run sends before it fails.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::size_t requests;
  };
  // An argument error found before any lookup sends nothing, while one found after a resolution
  // has sent that lookup. In JSON mode, the server's error body goes to standard output and the
  // message still goes to standard error.
  const std::vector<Case> cases = {
      {{"team", "create", "ops"}, 3, "", "error: 409 team ops exists (conflict)\n", 1},
      {{"-o", "json", "team", "create", "ops"},
       3,
       "{\n  \"code\": \"conflict\",\n  \"detail\": \"team ops exists\",\n  \"title\": \"Conflict\"\n}\n",
       "error: 409 team ops exists (conflict)\n",
       1},
      {{"team", "show", kTeamId}, 1, "", "error: 404 Not Found\n", 1},
      {{"team", "delete", "dev"}, 1, "", "error: no team \"dev\"\n", 1},
      {{"user", "disable", "bo"}, 2, "", "error: \"bo\" matches several members; give the id\n", 1},
      {{"role-binding", "create", "--team", "ops", "--role", "viewer"},
       2,
       "",
       "error: give one of --tenant, --owner TEAM or --selector S\n",
       1},
      {{"audit", "events", "--object", "host"}, 2, "", "error: --object is KIND/ID\n", 0},
      {{"zone", "create", "10.0.0.0/8", "site"}, 2, "", "error: expected KEY=VALUE, got \"site\"\n", 0},
      {{"trust-anchor", "create", "corp", "--ca-file", "missing.pem"},
       1,
       "",
       "error: " + (home.path() / "missing.pem").string() + ": No such file or directory (os error 2)\n",
       0},
  };
  // Every case uses the same server and home; no route records state between runs.
  for (const Case& c : cases) {
    ProgramRun outcome = home.run(server, c.args);
    const std::string name = ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.result.status, c.status) << name;
    EXPECT_EQ(outcome.result.out, c.out) << name;
    EXPECT_EQ(outcome.result.err, c.err) << name;
    EXPECT_EQ(outcome.requests.size(), c.requests) << name;
  }
  // A group called alone shows its help as a usage error.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"team"}, {"team", "member"}, {"audit", "sink"}, {"assistant", "providers"}, {"platform", "catalog"}}) {
    // A group named without a subcommand exits with status 2 and sends no request.
    ProgramRun bare = home.run(server, args);
    EXPECT_EQ(bare.result.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(bare.result.out, "");
    // Only the "Usage: quillctl GROUP" prefix is required, so the rest of the help text may
    // change.
    EXPECT_NE(bare.result.err.find("Usage: quillctl " + args.front()), std::string::npos) << bare.result.err;
    EXPECT_TRUE(bare.requests.empty());
  }
}

// The provider list is replaced only as it was read: a list changed in the
// meantime gets a 412, which ends the command with status 3.
TEST_F(AdminFailures, ProvidersAreReplacedUnderTheirEntityTag) {
  // A weak tag (W/ prefix), which must come back unchanged as If-Match.
  TestServer server;
  server.route("GET", "/api/v1/assistant/providers",
               {reply(200, parse_json(R"({"items":[]})"), {{"ETag", "W/\"v7\""}})});
  server.route("PUT", "/api/v1/assistant/providers",
               {reply(412, parse_json(R"({"code":"stale","title":"Precondition Failed"})"))});
  ProgramRun stale = home.run(server, {"assistant", "providers", "set", "providers.json"});
  // 412 takes the same status 3 as the 409 conflict.
  EXPECT_EQ(stale.result.status, 3);
  EXPECT_EQ(stale.result.out, "");
  EXPECT_EQ(stale.result.err, "error: 412 Precondition Failed (stale)\n");
  ASSERT_EQ(stale.request_lines(),
            (std::vector<std::string>{"GET /api/v1/assistant/providers", "PUT /api/v1/assistant/providers"}));
  EXPECT_EQ(TestServer::header(stale.requests[1], "if-match"), "W/\"v7\"");
  // The file's list goes out compactly, exactly as it was read.
  EXPECT_EQ(stale.requests[1]["body"], R"({"items":[{"name":"main"}]})");
}

}  // namespace
}  // namespace qm::commands
