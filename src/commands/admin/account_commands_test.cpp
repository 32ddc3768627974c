#include "commands/admin/account_commands.h"

#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using api::TransportFailure;
using core::Json;
using testing::json;
using testing::Outcome;
using testing::run_outcome;
using testing::TestContext;

constexpr const char* kAccountId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kSecret = "qmt_5ecret";

TEST(ServiceAccountCommand, CreateAndDelete) {
  TestContext create;
  create.transport->reply(HttpMethod::Post, "/api/v1/service-accounts", 201, R"({"name":"ci"})");
  Outcome created = run_outcome(kServiceAccountCommand, {"service-account", "create", "ci"}, create);
  EXPECT_EQ(created.status, 0) << created.error;
  EXPECT_EQ(*create.transport->requests()[0].body, R"({"description":null,"name":"ci","owner":null})");
  EXPECT_EQ(created.out, "created service account ci (-)\n");

  TestContext by_name;
  by_name.ctx.json = true;
  by_name.transport->reply_json(HttpMethod::Get, "/api/v1/service-accounts", 200,
                                json(R"({"items":[{"name":"ci","id":"sa 1"}]})"));
  by_name.transport->reply(HttpMethod::Delete, "/api/v1/service-accounts/sa%201", 200, R"({"gone":true})");
  Outcome deleted = run_outcome(kServiceAccountCommand, {"service-account", "delete", "ci"}, by_name);
  EXPECT_EQ(deleted.status, 0) << deleted.error;
  EXPECT_EQ(deleted.requests,
            (std::vector<std::string>{"GET /api/v1/service-accounts", "DELETE /api/v1/service-accounts/sa%201"}));
  EXPECT_EQ(deleted.out, "{\n  \"ok\": true\n}\n");

  TestContext by_id;
  by_id.transport->reply(HttpMethod::Delete, std::string("/api/v1/service-accounts/") + kAccountId, 204);
  Outcome deleted_by_id = run_outcome(kServiceAccountCommand, {"service-account", "delete", kAccountId}, by_id);
  EXPECT_EQ(deleted_by_id.status, 0) << deleted_by_id.error;
  EXPECT_EQ(deleted_by_id.requests.size(), 1u);
  EXPECT_EQ(deleted_by_id.out, std::string("deleted service account ") + kAccountId + "\n");

  TestContext unknown;
  unknown.transport->reply(HttpMethod::Get, "/api/v1/service-accounts", 200, R"({"items":[]})");
  Outcome not_found = run_outcome(kServiceAccountCommand, {"service-account", "delete", "ci"}, unknown);
  EXPECT_EQ(not_found.error, "no \"ci\" in /api/v1/service-accounts");
  EXPECT_EQ(not_found.requests.size(), 1u);
}

TEST(TokenCommand, CreateBodies) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> requests;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"no options",
       {"token", "create", "laptop"},
       {"POST /api/v1/tokens"},
       R"({"expires_at":null,"name":"laptop","service_account_id":null})"},
      {"roles in order, expiry as typed",
       {"token", "create", "ci", "--role", "viewer", "--role", "admin", "--expires", "2030-01-01T00:00:00Z"},
       {"POST /api/v1/tokens"},
       R"({"expires_at":"2030-01-01T00:00:00Z","name":"ci","roles":["viewer","admin"],"service_account_id":null})"},
      {"service account by name",
       {"token", "create", "ci", "--service-account", "robot"},
       {"GET /api/v1/service-accounts", "POST /api/v1/tokens"},
       R"({"expires_at":null,"name":"ci","service_account_id":"sa/2"})"},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply_json(HttpMethod::Get, "/api/v1/service-accounts", 200,
                            json(R"({"items":[{"name":"robot","id":"sa/2"}]})"));
    t.transport->reply_json(HttpMethod::Post, "/api/v1/tokens", 201,
                            Json{{"token", kSecret}, {"name", "ci"}, {"id", "tk1"}});
    Outcome create = run_outcome(kTokenCommand, c.args, t);
    EXPECT_EQ(create.status, 0) << c.name << create.error;
    EXPECT_EQ(create.requests, c.requests) << c.name;
    const api::Request& post = t.transport->requests().back();
    EXPECT_EQ(*post.body, c.body) << c.name;
    // A request that mints a secret carries no idempotency key: it is never repeated.
    EXPECT_FALSE(api::find_header(post.headers, "idempotency-key")) << c.name;
  }
}

TEST(TokenCommand, TheSecretGoesToStandardOutputAlone) {
  struct Case {
    const char* name;
    bool json_mode;
    std::string reply;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"table", false, R"({"token":"qmt_5ecret","name":"ci","id":"tk1"})", "qmt_5ecret\n",
       "token ci (tk1): shown once, store it now\n"},
      {"table, no token", false, R"({"token":5})", "\n", "token - (-): shown once, store it now\n"},
      {"JSON", true, R"({"token":"qmt_5ecret","name":"ci","id":"tk1"})",
       "{\n  \"id\": \"tk1\",\n  \"name\": \"ci\",\n  \"token\": \"qmt_5ecret\"\n}\n", ""},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.ctx.json = c.json_mode;
    t.transport->reply(HttpMethod::Post, "/api/v1/tokens", 201, c.reply);
    Outcome create = run_outcome(kTokenCommand, {"token", "create", "ci"}, t);
    EXPECT_EQ(create.status, 0) << c.name << create.error;
    EXPECT_EQ(create.out, c.out) << c.name;
    EXPECT_EQ(create.err, c.err) << c.name;
  }

  // Standard output closed: the command fails, and the secret shows up
  // neither in the error nor on standard error.
  TestContext closed;
  closed.out->failing = true;
  closed.transport->reply_json(HttpMethod::Post, "/api/v1/tokens", 201, Json{{"token", kSecret}, {"id", "tk1"}});
  Outcome failed = run_outcome(kTokenCommand, {"token", "create", "ci"}, closed);
  EXPECT_NE(failed.error, "");
  EXPECT_EQ(failed.error.find(kSecret), std::string::npos) << failed.error;
  EXPECT_EQ(failed.err, "");
}

TEST(TokenCommand, TheCreateRequestIsNeverRepeated) {
  TestContext lost;
  lost.transport->fail(HttpMethod::Post, "/api/v1/tokens", "connection reset", TransportFailure::Connect);
  Outcome reset = run_outcome(kTokenCommand, {"token", "create", "ci"}, lost);
  EXPECT_NE(reset.error, "");
  EXPECT_EQ(reset.requests.size(), 1u);
  EXPECT_TRUE(lost.sleeper.waits.empty());

  TestContext unavailable;
  unavailable.transport->reply(HttpMethod::Post, "/api/v1/tokens", 503, R"({"title":"busy"})");
  Outcome busy = run_outcome(kTokenCommand, {"token", "create", "ci"}, unavailable);
  EXPECT_NE(busy.error, "");
  EXPECT_EQ(busy.requests.size(), 1u);
}

TEST(TokenCommand, ListAndRevoke) {
  TestContext list;
  list.transport->reply(HttpMethod::Get, "/api/v1/tokens", 200,
                        R"({"items":[{"id":"tk1","name":"ci","prefix":"qmt_5e","owner":"ana","roles":["viewer"],
                            "expires_at":"2030-01-01T00:00:00.123Z","last_used_at":null,"revoked":false}]})");
  Outcome listed = run_outcome(kTokenCommand, {"token", "list"}, list);
  EXPECT_EQ(listed.status, 0) << listed.error;
  EXPECT_EQ(listed.out,
            "ID   NAME  PREFIX  OWNER  ROLES   EXPIRES               LAST USED  REVOKED\n"
            "tk1  ci    qmt_5e  ana    viewer  2030-01-01T00:00:00Z  -          no\n");

  for (bool json_mode : {false, true}) {
    TestContext revoke;
    revoke.ctx.json = json_mode;
    revoke.transport->reply(HttpMethod::Delete, "/api/v1/tokens/tk%2F1", 200, R"({"revoked":true})");
    Outcome revoked = run_outcome(kTokenCommand, {"token", "revoke", "tk/1"}, revoke);
    EXPECT_EQ(revoked.status, 0) << revoked.error;
    EXPECT_EQ(revoked.out, json_mode ? "{\n  \"ok\": true\n}\n" : "revoked token tk/1\n");
  }
}

}  // namespace
}  // namespace qm::commands
